#pragma once
// Reaches the record of the stand-in NDI runtime that the code under test loaded.
#include <dlfcn.h>
#include <stdexcept>
#include <string>

#include "fake_ndi_runtime.hpp"

namespace sivra::test {

inline FakeNdiRecord& fake_ndi() {
    const std::string path = std::string(FAKE_NDI_DIR) + "/libndi.so.6";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) throw std::runtime_error("the stand-in NDI runtime is not loaded");
    auto fn = reinterpret_cast<FakeNdiRecordFn>(dlsym(handle, "fake_ndi_record"));
    if (!fn) throw std::runtime_error("fake_ndi_record missing");
    return *fn();
}

} // namespace sivra::test
