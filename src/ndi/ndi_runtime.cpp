/*
 * Finds and loads the NDI runtime library at first use and resolves the four functions this module
 * calls into a static table. load_once tries each candidate path in turn, and load runs it once
 * under std::call_once, so every caller on any thread gets the same table or the same error text.
 */
#include "ndi/ndi_runtime.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <vector>

#include "platform/resource_dir.hpp"

namespace sivra::ndi::runtime {
namespace {
constexpr const char* kFileNames[] = {"libndi.so.6", "libndi.so"};

std::vector<std::filesystem::path> search_folders() {
    std::vector<std::filesystem::path> folders;
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path())
        folders.push_back(exe->parent_path().parent_path() / "lib" / "tavrilume-sivra");
    if (const char* dir = std::getenv("NDI_RUNTIME_DIR_V6"); dir && *dir) folders.emplace_back(dir);
    folders.emplace_back("/usr/local/lib");
    return folders;
}

std::variant<const Api*, std::string> load_once() {
    void* handle = nullptr;
    std::string load_error; // a file that exists but would not load
    auto try_open = [&](const std::string& path, bool exists) {
        // Clears any earlier error so the message read below belongs to this dlopen; only the
        // first existing file that fails to load is remembered.
        dlerror();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle && exists && load_error.empty()) {
            const char* e = dlerror();
            load_error = e ? e : path;
        }
        return handle != nullptr;
    };
    auto find = [&] {
        std::error_code ec;
        for (const auto& folder : search_folders()) {
            for (const char* name : kFileNames) {
                const auto path = folder / name;
                if (std::filesystem::exists(path, ec) && try_open(path.string(), true)) return true;
            }
        }
        // Bare names fall back on the dynamic loader's own search; a failure there is not recorded
        // as a load error.
        for (const char* name : kFileNames) {
            if (try_open(name, false)) return true;
        }
        return false;
    };
    if (!find()) {
        if (!load_error.empty()) return load_error;
        return std::string("no libndi.so.6 or libndi.so in the application's library folder, $NDI_RUNTIME_DIR_V6, "
                           "/usr/local/lib or the system library path");
    }

    // Static, so the returned pointer stays valid for the life of the program; on success the
    // library handle is kept open.
    static Api api{};
    auto symbol = [&](const char* name) -> void* { return dlsym(handle, name); };
    api.initialize = reinterpret_cast<bool (*)()>(symbol("NDIlib_initialize"));
    api.send_create = reinterpret_cast<SendInstance (*)(const SendCreateSettings*)>(symbol("NDIlib_send_create"));
    api.send_send_video_v2 =
        reinterpret_cast<void (*)(SendInstance, const VideoFrameV2*)>(symbol("NDIlib_send_send_video_v2"));
    api.send_destroy = reinterpret_cast<void (*)(SendInstance)>(symbol("NDIlib_send_destroy"));
    if (!api.initialize || !api.send_create || !api.send_send_video_v2 || !api.send_destroy) {
        dlclose(handle);
        return std::string("NDI runtime library lacks an expected entry point");
    }
    return static_cast<const Api*>(&api);
}
} // namespace

std::variant<const Api*, std::string> load() {
    static std::once_flag once;
    static std::variant<const Api*, std::string> result;
    // A failure is cached as well: later calls return the same error without searching again.
    std::call_once(once, [] { result = load_once(); });
    return result;
}

} // namespace sivra::ndi::runtime
