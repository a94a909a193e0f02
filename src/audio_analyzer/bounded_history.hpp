#pragma once
// A FIFO of floats with a fixed maximum size, allocated once: pushing onto a full history
// drops the oldest value. The analysis keeps all its histories in these so that a step
// never allocates.
#include <cstddef>
#include <vector>

namespace sivra::audio_analyzer {

class BoundedHistory {
public:
    explicit BoundedHistory(std::size_t capacity) : values_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return values_.size(); }
    bool empty() const { return size_ == 0; }

    void push(float v) {
        if (values_.empty()) return;
        if (size_ == values_.size()) drop_oldest();
        values_[(head_ + size_) % values_.size()] = v;
        ++size_;
    }

    // Keeps only the newest `limit` values.
    void keep_newest(std::size_t limit) {
        while (size_ > limit) drop_oldest();
    }

    // i = 0 is the oldest value.
    float operator[](std::size_t i) const { return values_[(head_ + i) % values_.size()]; }
    float newest() const { return (*this)[size_ - 1]; }

    void clear() { head_ = size_ = 0; }

private:
    void drop_oldest() {
        head_ = (head_ + 1) % values_.size();
        --size_;
    }

    std::vector<float> values_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace sivra::audio_analyzer
