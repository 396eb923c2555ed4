#include "output/write_behind.h"

#include <utility>

#include "output/image_writer.h"

void WriteBehind::Start(gdImagePtr image, bool gif, std::string fileName) {
    Wait();
    if (!image) return;
    thread_ = std::thread([image, gif, name = std::move(fileName)] { WriteImageFile(image, gif, name); });
}

void WriteBehind::Wait() {
    if (thread_.joinable()) thread_.join();
}
