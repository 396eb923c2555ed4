#include "output/write_behind.h"

#include <utility>

#include "output/image_writer.h"

void WriteBehind::Start(gdImagePtr image, bool gif, std::string fileName) {
    Wait();
    lastFailed_ = false;
    thread_ = std::thread([this, image, gif, name = std::move(fileName)] {
        lastFailed_ = !WriteImageFile(image, gif, name);
    });
}

void WriteBehind::Wait() {
    if (!thread_.joinable()) return;
    thread_.join();
    if (lastFailed_) ++failures_;
}
