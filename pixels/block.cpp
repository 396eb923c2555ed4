// The rectangle operations shared by every block class, and the owning
// block handle of the canvas.
#include "pixels/block.h"

void Array256x256of_Base::GetBackgroundBlock(uint32_t* out, unsigned stride) const {
    GetBackgroundRect(out, stride, 0, 0, BlockSide, BlockSide);
}

void Array256x256of_Base::GetRect(PixelMethod method, unsigned frameno, uint32_t* out, unsigned stride, unsigned x,
                                  unsigned y, unsigned width, unsigned height) const {
    for (unsigned r = 0; r < height; ++r) {
        uint32_t* row = out + size_t(r) * stride;
        unsigned index = (y + r) * BlockSide + x;
        for (unsigned c = 0; c < width; ++c) row[c] = GetPixel(method, index + c, frameno);
    }
}

PixelBlockPtr::PixelBlockPtr(const PixelBlockPtr& other) : impl_(other.impl_) {
    if (other.block_) block_ = impl_->Clone(*other.block_);
}

PixelBlockPtr& PixelBlockPtr::operator=(const PixelBlockPtr& other) {
    if (this == &other) return *this;
    if (!other.block_) {
        delete block_;
        block_ = nullptr;
        impl_ = nullptr;
    } else if (block_ && impl_ == other.impl_) {
        impl_->Assign(*block_, *other.block_);
    } else {
        // A fresh copy; built before the old block goes so a failed
        // allocation leaves this handle as it was.
        Array256x256of_Base* copy = other.impl_->Clone(*other.block_);
        delete block_;
        block_ = copy;
        impl_ = other.impl_;
    }
    return *this;
}

PixelBlockPtr::~PixelBlockPtr() { delete block_; }

void PixelBlockPtr::EnsureCreated(const PixelSettings& settings) {
    if (block_) return;
    const PixelImplementation& impl = PixelImplementationFor(settings);
    block_ = impl.Create(settings);
    impl_ = &impl;
}
