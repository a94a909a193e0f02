#pragma once
// A plain X window with a title and a two-colour picture: left half red, right half blue.
// Xlib stays out of this header: its macros clash with test framework names.
#include <memory>
#include <string>

namespace sivra::test {

class TestWindow {
public:
    TestWindow(const std::string& title, int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sivra::test
