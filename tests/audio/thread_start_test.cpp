// A capture whose thread cannot start leaves no run flag behind, so the next start is not
// refused or mistaken for a running capture.
#include <gtest/gtest.h>

#include "audio/commands.hpp"
#include "main/process_state.hpp"
#include "support/address_space_limit.hpp"

namespace sivra {
namespace {

TEST(CaptureThreadStart, ASystemAudioThreadThatCannotStartClearsItsFlag) {
    CommandRegistry registry;
    audio::register_commands(registry);
    CommandArgs args("start_system_audio_capture", nlohmann::json::object());
    CommandContext context{args, nullptr, "main"};
    CommandAnswer answer = CommandAnswer::null();
    {
        test::AddressSpaceLimit limit(1u << 20); // too little room for a thread's stack
        answer = registry.find("start_system_audio_capture")->body(context);
    }
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body.rfind("Failed to start the system audio thread: ", 0), 0u) << answer.body;
    EXPECT_FALSE(SYSTEM_AUDIO_RUNNING.running());
}

} // namespace
} // namespace sivra
