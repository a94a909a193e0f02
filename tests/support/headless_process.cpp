#include "support/headless_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sivra::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "sivra-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

HeadlessProcess::HeadlessProcess(HeadlessOptions options) {
    std::string tmpl = (fs::temp_directory_path() / "sivra-headless-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    data_home_ = tmpl;
    if (options.working_dir.empty()) options.working_dir = data_home_;

    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        auto eq = s.find('=');
        if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    env["XDG_DATA_HOME"] = data_home_.string();
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> env_storage;
    for (const auto& [k, v] : env) env_storage.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = options.executable.string();
    char* argv[] = {exe.data(), nullptr};
    int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    reader_thread_ = std::thread([this] { reader(); });
}

HeadlessProcess::~HeadlessProcess() {
    if (in_fd_ >= 0) ::close(in_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (reader_thread_.joinable()) reader_thread_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    std::error_code ec;
    fs::remove_all(data_home_, ec);
}

void HeadlessProcess::reader() {
    std::string pending;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t pos;
        std::vector<std::string> complete;
        while ((pos = pending.find('\n')) != std::string::npos) {
            complete.push_back(pending.substr(0, pos));
            pending.erase(0, pos + 1);
        }
        if (!complete.empty()) {
            std::lock_guard lock(mutex_);
            for (auto& l : complete) lines_.push_back(std::move(l));
            cv_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    if (!pending.empty()) lines_.push_back(pending);
    eof_ = true;
    cv_.notify_all();
}

void HeadlessProcess::send_raw(const std::string& line) {
    std::string out = line + "\n";
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(in_fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to headless failed");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

nlohmann::json HeadlessProcess::call(const std::string& cmd, const nlohmann::json& args,
                                     std::chrono::milliseconds timeout) {
    const int id = next_id_++;
    send_raw(nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    std::optional<nlohmann::json> answer;
    wait_for(
        [&](const std::string& line) {
            if (line.empty() || line[0] != '{') return false;
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id") && j["id"] == id) {
                answer = j;
                return true;
            }
            return false;
        },
        timeout);
    if (!answer) throw std::runtime_error("no answer to " + cmd);
    return *answer;
}

std::optional<std::size_t> HeadlessProcess::wait_for(const std::function<bool(const std::string&)>& pred,
                                                      std::chrono::milliseconds timeout, std::size_t from) {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t checked = from;
    for (;;) {
        for (; checked < lines_.size(); ++checked)
            if (pred(lines_[checked])) return checked;
        if (eof_) return std::nullopt;
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; checked < lines_.size(); ++checked)
                if (pred(lines_[checked])) return checked;
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> HeadlessProcess::wait_for_text(const std::string& text, std::chrono::milliseconds timeout,
                                                           std::size_t from) {
    return wait_for([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeout, from);
}

int HeadlessProcess::finish(std::chrono::milliseconds timeout) {
    if (in_fd_ >= 0) {
        ::close(in_fd_);
        in_fd_ = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            if (reader_thread_.joinable()) reader_thread_.join();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> HeadlessProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> HeadlessProcess::log_messages() const {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        // [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message
        if (l.size() > 22 && l[0] == '[' && l[11] == ']' && l[12] == '[' && l[21] == ']') out.push_back(l.substr(22));
    }
    return out;
}

std::vector<nlohmann::json> HeadlessProcess::events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& l : lines()) {
        if (l.empty() || l[0] != '{') continue;
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (j.is_object() && j.contains("event") && j["event"] == name) out.push_back(j["payload"]);
    }
    return out;
}

fs::path HeadlessProcess::log_file() const { return data_home_ / "com.tavrilume.sivra" / "logs" / "SIVRA by Tavrilume.log"; }

} // namespace sivra::test
