// Whether the NDI runtime can be had, as the command and the status report it: the panel's
// "NDI SDK" line reads it, so a machine without the runtime must not be told it is there.
#include <gtest/gtest.h>

#include "support/headless_process.hpp"

using sivra::test::HeadlessProcess;

TEST(NdiAvailability, CommandAndStatusFollowWhetherTheRuntimeLoads) {
    struct Case {
        const char* dir;
        bool available;
    };
    const Case cases[] = {{FAKE_NDI_DIR, true}, {FAKE_NDI_DIR "/../no_such_folder", false}};
    for (const auto& c : cases) {
        // An empty LD_LIBRARY_PATH keeps a runtime installed elsewhere out of the second case.
        HeadlessProcess p({SIVRA_HEADLESS_PATH, {}, {{"NDI_RUNTIME_DIR_V6", c.dir}, {"LD_LIBRARY_PATH", ""}}});
        EXPECT_EQ(p.call("is_ndi_available")["ok"], c.available) << c.dir;
        const auto status = p.call("get_ndi_status")["ok"];
        EXPECT_EQ(status["ndiAvailable"], c.available) << status.dump();
        EXPECT_TRUE(status["sourceName"].is_null()) << "no sender yet: " << status.dump();
        EXPECT_EQ(p.finish(), 0);
    }
}
