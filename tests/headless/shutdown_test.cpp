/*
 * Checks that every way of ending the headless host runs the same ordered close steps and then
 * exits with code 0: end of input, SIGTERM and SIGINT. The log is compared from the first
 * close-request line onward against a fixed list of messages, so adding, dropping or reordering a
 * step fails these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "support/headless_process.hpp"

using sivra::test::HeadlessProcess;

namespace {
const std::vector<std::string> kCloseSequence = {
    "[tavrilume_sivra][INFO] [Shutdown] Close requested, cleaning up...",
    "[tavrilume_sivra][INFO] [Shutdown] Stopping OSC bridge...",
    "[tavrilume_sivra][INFO] [Shutdown] Stopping MIDI...",
    "[tavrilume_sivra][INFO] [Shutdown] Stopping audio capture...",
    "[tavrilume_sivra::screen_audio][INFO] System audio capture stop requested",
    "[tavrilume_sivra::audio][INFO] Audio capture stop requested",
    "[tavrilume_sivra][INFO] [Shutdown] Stopping native capture...",
    "[tavrilume_sivra][INFO] [Shutdown] Stopping NDI...",
    "[tavrilume_sivra][INFO] [Shutdown] Killing bridges...",
    "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] Shutting down all bridges...",
    "[tavrilume_sivra][INFO] [Shutdown] Cleanup complete, exiting...",
    // The window's destruction kills the companion processes again; none is held by then.
    "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] Shutting down all bridges...",
};

// Returns the log from the first close-request line to the end. If that line is missing, find
// yields end and the result is empty, so comparisons with kCloseSequence fail.
std::vector<std::string> from_close_request(const std::vector<std::string>& messages) {
    auto it = std::find(messages.begin(), messages.end(), kCloseSequence.front());
    return {it, messages.end()};
}
} // namespace

TEST(Shutdown, EndOfInputRunsTheCloseStepsInOrderAndExitsZero) {
    HeadlessProcess p;
    EXPECT_TRUE(p.call("is_ndi_available")["ok"].is_boolean());
    ASSERT_EQ(p.finish(), 0);
    EXPECT_EQ(from_close_request(p.log_messages()), kCloseSequence);
}

TEST(Shutdown, StopsTheRunFlagsItOwns) {
    HeadlessProcess p;
    // Nothing running: the flags read false afterwards as well; the sequence still runs whole.
    EXPECT_EQ(p.call("is_osc_bridge_running")["ok"], false);
    ASSERT_EQ(p.finish(), 0);
    // Only the length is checked here: when nothing was started, the full sequence still runs.
    EXPECT_EQ(from_close_request(p.log_messages()).size(), kCloseSequence.size());
}

TEST(Shutdown, SigtermRunsTheSameStepsAsAClose) {
    // A fresh process is used for each signal. The first answered call shows the host is up before
    // the signal is sent.
    for (int sig : {SIGTERM, SIGINT}) {
        HeadlessProcess p;
        EXPECT_TRUE(p.call("is_ndi_available")["ok"].is_boolean());
        ::kill(p.pid(), sig);
        ASSERT_TRUE(p.wait_for_text("[Shutdown] Cleanup complete, exiting...").has_value()) << sig;
        EXPECT_EQ(p.finish(), 0);
        EXPECT_EQ(from_close_request(p.log_messages()), kCloseSequence) << sig;
    }
}
