#pragma once
// The setup hook that runs once the event loop is ready, and the window-event hook that
// runs the shutdown steps.
#include <optional>
#include <string>

#include "main/app_context.hpp"
#include "main/app_handle.hpp"

namespace sivra::main {

inline constexpr const char* kLogTarget = "tavrilume_sivra";

// Installs logging and starts the CDJ bridge. Returns the logging install error, if any.
std::optional<std::string> setup(const AppContext& context, const AppHandlePtr& app);

enum class WindowEvent { CloseRequested, Destroyed, Other };

// Runs on the UI thread for every event of every window.
void on_window_event(AppHandle& app, const std::string& label, WindowEvent event);

} // namespace sivra::main
