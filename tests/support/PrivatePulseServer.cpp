#include "tests/support/PrivatePulseServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarnel::support {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A unix socket path has to fit in sun_path (108 bytes), so a deep TMPDIR is not used.
std::string MakeFolder() {
    std::string base = fs::temp_directory_path().string();
    if (base.size() > 60) base = "/tmp";
    std::string path = base + "/quarnel-pulse-XXXXXX";
    if (!mkdtemp(path.data())) return {};
    return path;
}

std::string Ms(std::chrono::milliseconds t) { return std::to_string(t.count()) + " ms"; }

std::string ExitText(std::optional<int> status) {
    return status ? "exited with status " + std::to_string(*status) : "is still running";
}

}  // namespace

PrivatePulseServer::PrivatePulseServer(std::string sinkName)
    : sinkName_(std::move(sinkName)), dir_(MakeFolder()) {
    socket_ = dir_ + "/native";
    address_ = "unix:" + socket_;
    // Clients may look for the server before Start(): pulse-client gives them a configuration
    // that spawns no server of its own.
    std::string clientEnv;
    if (!dir_.empty() && RunProgram({QUARNEL_PULSE_CLIENT, dir_}, {}, 10s, &clientEnv) != 0)
        Fail("could not run " QUARNEL_PULSE_CLIENT ": " + clientEnv);
    std::istringstream lines(clientEnv);
    for (std::string change; std::getline(lines, change);) {
        if (change.find('=') == std::string::npos) continue;
        const std::size_t eq = change.find('=');
        const std::string name = change.substr(0, eq);
        const char* old = std::getenv(name.c_str());
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), change.c_str() + eq + 1, 1);
    }
}

PrivatePulseServer::~PrivatePulseServer() {
    recorder_.Stop(SIGTERM, 2s);
    server_.Stop(SIGTERM, 3s);
    for (const auto& [name, value] : savedEnv_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

bool PrivatePulseServer::Start(std::chrono::milliseconds timeout) {
    if (dir_.empty()) return Fail("could not make a temporary folder for the server");
    if (server_.Running()) return true;
    // The script keeps the server's files in our folder, with its socket where socket_ says.
    const std::vector<std::string> argv = {QUARNEL_PRIVATE_PULSE, dir_, sinkName_};
    if (!server_.Start(argv, {}, dir_ + "/server.log")) return Fail("could not start " QUARNEL_PRIVATE_PULSE);

    const bool answered = WaitUntil(timeout, [&] { return !server_.Running() || Pactl({"info"}) == 0; });
    if (!server_.Running()) return Fail("pulseaudio " + ExitText(server_.Wait(0ms)) + " before it answered");
    if (!answered) {
        server_.Stop(SIGKILL, 1s);
        return Fail("pulseaudio did not answer `pactl info` on " + socket_ + " within " + Ms(timeout));
    }
    if (Pactl({"set-default-sink", sinkName_}) != 0) return Fail("pactl set-default-sink " + sinkName_ + " failed");
    return true;
}

void PrivatePulseServer::Kill() { server_.Stop(SIGKILL, 5s); }
void PrivatePulseServer::Stop() { server_.Stop(SIGTERM, 5s); }
void PrivatePulseServer::Pause() { server_.Signal(SIGSTOP); }
void PrivatePulseServer::Resume() { server_.Signal(SIGCONT); }
bool PrivatePulseServer::Running() { return server_.Running(); }

bool PrivatePulseServer::Fail(std::string what) {
    failure_ += "PrivatePulseServer: " + what + "\n";
    return false;
}

std::string PrivatePulseServer::Log() const {
    return failure_ + ReadFile(dir_ + "/server.log") + ReadFile(dir_ + "/recorder.log");
}

int PrivatePulseServer::Pactl(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv = {QUARNEL_PULSE_CLIENT, dir_, "pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {}, 10s, output);
}

std::string PrivatePulseServer::SinkState() {
    std::string sinks;
    if (Pactl({"list", "short", "sinks"}, &sinks) != 0) return {};
    std::istringstream lines(sinks);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\t" + sinkName_ + "\t") != std::string::npos) return line.substr(line.rfind('\t') + 1);
    }
    return {};
}

bool PrivatePulseServer::StartRecorder(std::chrono::milliseconds timeout) {
    if (recorder_.Running()) return true;
    const std::string path = dir_ + "/recording.raw";
    fs::remove(path);
    const std::vector<std::string> argv = {QUARNEL_PULSE_CLIENT, dir_, "record", sinkName_, path};
    if (!recorder_.Start(argv, {}, dir_ + "/recorder.log")) {
        return Fail("could not start parecord: is it installed?");
    }
    const bool heard = WaitUntil(timeout, [&] {
        std::error_code noFileYet;
        const auto size = fs::file_size(path, noFileYet);
        return !recorder_.Running() || (!noFileYet && size > 0);
    });
    if (!recorder_.Running()) return Fail("parecord " + ExitText(recorder_.Wait(0ms)) + " before it recorded anything");
    if (!heard) {
        std::string outputs;
        Pactl({"list", "short", "source-outputs"}, &outputs);
        return Fail("no data reached parecord from " + sinkName_ + ".monitor within " + Ms(timeout) +
                    "; the server's source outputs: [" + outputs + "]");
    }
    return true;
}

std::vector<int16_t> PrivatePulseServer::Recording() const {
    return Recording(0);
}

std::size_t PrivatePulseServer::RecordedSamples() const {
    std::error_code none;
    const auto size = fs::file_size(dir_ + "/recording.raw", none);
    return none ? 0 : static_cast<std::size_t>(size - size % 4) / sizeof(int16_t);
}

std::vector<int16_t> PrivatePulseServer::Recording(std::size_t from) const {
    static_assert(std::endian::native == std::endian::little, "the recording is s16le");
    std::ifstream in(dir_ + "/recording.raw", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * sizeof(int16_t)));
    std::ostringstream text;
    if (in) text << in.rdbuf();
    std::string bytes = text.str();
    bytes.resize(bytes.size() - bytes.size() % 4);  // parecord may be halfway through a frame
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

bool PrivatePulseServer::WaitForSoundToEnd(std::chrono::milliseconds silence, std::chrono::milliseconds timeout) {
    const std::size_t silentSamples = static_cast<std::size_t>(silence.count()) * 2 * 44100 / 1000;
    const int fd = open((dir_ + "/recording.raw").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("WaitForSoundToEnd: nothing is being recorded");
    // Reads on from where the last look ended, so a long recording costs no more per look.
    off_t offset = 0;
    std::size_t total = 0;      // samples read
    std::size_t soundEnd = 0;   // samples up to the last one that was not silent
    std::vector<int16_t> block(8192);
    const bool ended = WaitUntil(timeout, [&] {
        for (;;) {
            const ssize_t n = pread(fd, block.data(), block.size() * sizeof(int16_t), offset);
            if (n < 4) break;
            const std::size_t count = static_cast<std::size_t>(n - n % 4) / sizeof(int16_t);
            offset += static_cast<off_t>(count * sizeof(int16_t));
            for (std::size_t i = 0; i < count; ++i) {
                ++total;
                if (block[i] != 0) soundEnd = total;
            }
        }
        return soundEnd > 0 && total - soundEnd >= silentSamples;
    });
    close(fd);
    if (ended) return true;
    const auto seconds = [](std::size_t samples) { return std::to_string(static_cast<double>(samples) / 2 / 44100) + " s"; };
    return Fail("WaitForSoundToEnd: no " + Ms(silence) + " of silence after the sound within " + Ms(timeout) +
                ": recorded " + seconds(total) + (soundEnd ? ", sound until " + seconds(soundEnd) : ", all silent") +
                (recorder_.Running() ? "" : "; the recorder has stopped") +
                (server_.Running() ? "" : "; the server has stopped"));
}

std::vector<int16_t> PrivatePulseServer::StopRecorder() {
    recorder_.Stop(SIGTERM, 3s);
    return Recording();
}

std::optional<std::size_t> FindSamples(std::span<const int16_t> recording,
                                       std::span<const int16_t> samples) {
    const auto it = std::search(recording.begin(), recording.end(), samples.begin(), samples.end());
    if (it == recording.end() && !samples.empty()) return std::nullopt;
    return static_cast<std::size_t>(it - recording.begin());
}

std::optional<std::size_t> FindPlayed(std::span<const int16_t> recording,
                                      std::span<const int16_t> played, std::size_t silentHead) {
    const std::size_t head = std::min(silentHead, played.size());
    const auto rest = FindSamples(recording, played.subspan(head));
    if (!rest || *rest < head) return std::nullopt;
    const std::size_t start = *rest - head;
    std::size_t same = head;  // recording[start + same, start + head) matches played
    while (same > 0 && recording[start + same - 1] == played[same - 1]) --same;
    const auto silent = recording.subspan(start, same);
    if (!std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; })) return std::nullopt;
    return start;
}

}  // namespace quarnel::support
