// Start-up as a user sees it: the time from starting the process to its window being mapped on
// a real X server, and the peak memory of the process, for the program and for two baselines in
// alternating runs: the bare form of the same .ui (no database, no handlers, empty lists) and the
// same form with the program's items in its lists, compiled in, in plain QComboBoxes that measure
// their items (the window as it was, without a read). A
// fourth process, the bare form that also opens the database once through SQLite, tells loading
// SQLite from the reads. Then the instructions each executes up to its window's map request,
// counted by callgrind (steadier than times on a shared machine), where valgrind is installed.
//
//   cmake --build build --target velbrina_startup_bench && build/bench/velbrina_startup_bench [N]
//
// It starts an Xvfb of its own; every process runs in the build's bin/ folder, where the
// database and the images are. N rounds (at least 9, default 21); the figures are medians.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    const char* name;
    std::string path;
    std::vector<double> seconds;
    std::vector<double> peakKiB;
    long long instructions = -1;
};

pid_t spawn(const std::string& path, const std::string& folder,
            const std::vector<std::string>& environment, int out = -1,
            std::vector<std::string> args = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        if (out < 0)
            dup2(null, STDOUT_FILENO);
        std::vector<char*> env;
        for (const std::string& e : environment)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        if (args.empty())
            args = {path};
        if (out >= 0)  // Xvfb on a display of its own choosing, written to `out`
            args = {"Xvfb",    "-displayfd", std::to_string(out), "-noreset", "-nolisten", "tcp",
                    "-screen", "0",          "1280x1024x24"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvpe(argv[0], argv.data(), env.data());
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

class Display
{
public:
    explicit Display(const std::string& name)
    {
        m_connection = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot connect to " + name);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char pidName[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof pidName - 1, pidName), nullptr);
        m_pidAtom = atom->atom;
        free(atom);
        xcb_flush(m_connection);
    }
    ~Display() { xcb_disconnect(m_connection); }

    // Waits for a top-level window of process `pid` to be mapped; returns when it was seen.
    Clock::time_point waitMapped(pid_t pid)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto seen = Clock::now();
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                free(event);
                if (mapped && windowPid(window) == pid)
                    return seen;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 100);
            if (xcb_connection_has_error(m_connection))
                throw std::runtime_error("the X connection broke");
        }
        throw std::runtime_error("no window was mapped within 30 s");
    }

private:
    pid_t windowPid(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
};

// The instructions counted in callgrind's first dump of a run (its "totals" line).
long long firstDumpTotal(const std::string& out)
{
    for (const std::string& name : {out + ".1", out}) {
        std::ifstream file(name);
        std::string line;
        while (std::getline(file, line))
            if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
                return std::atoll(line.c_str() + line.find(':') + 1);
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = std::max(9, argc > 1 ? std::atoi(argv[1]) : 21);
    const std::string folder = VELBRINA_BIN_DIR;

    char runtimeTemplate[] = "/tmp/velbrina-startup-XXXXXX";
    const std::string runtime = mkdtemp(runtimeTemplate);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime,
                                         "HOME=" + runtime, "LC_ALL=C.UTF-8"};

    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t xvfb = spawn("Xvfb", "/", environment, fds[1]);
    close(fds[1]);
    char number[16] = {};
    if (read(fds[0], number, sizeof number - 1) <= 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    close(fds[0]);
    const std::string display = std::string(":") + std::to_string(std::atoi(number));
    environment.push_back("DISPLAY=" + display);

    std::vector<Program> programs{
        {"program (build/bin/velbrina)", folder + "/velbrina", {}, {}},
        {"bare form of the same .ui", VELBRINA_BARE_FORM, {}, {}},
        {"the form with the lists filled, no reads", VELBRINA_FILLED_FORM, {}, {}},
        {"bare form + SQLite, one open", VELBRINA_BARE_FORM_SQLITE, {}, {}},
    };
    int status = 0;
    try {
        Display x(display);
        const auto once = [&](Program& p) {
            const auto start = Clock::now();
            const pid_t pid = spawn(p.path, folder, environment);
            const auto mapped = x.waitMapped(pid);
            kill(pid, SIGTERM);
            rusage usage{};
            wait4(pid, nullptr, 0, &usage);
            p.peakKiB.push_back(double(usage.ru_maxrss));
            return std::chrono::duration<double>(mapped - start).count();
        };
        for (Program& p : programs)  // the font and disk caches warmed for everyone
            once(p);
        for (Program& p : programs)
            p.peakKiB.clear();
        for (int i = 0; i < rounds; ++i)
            for (Program& p : programs)
                p.seconds.push_back(once(p));

        // callgrind writes its counts when the process is about to ask the X server to map its
        // window (xcb_map_window), then the process is ended.
        if (std::system("valgrind --version >/dev/null 2>&1") == 0) {
            int n = 0;
            for (Program& p : programs) {
                const std::string out = runtime + "/callgrind." + std::to_string(++n);
                const pid_t pid =
                    spawn(p.path, folder, environment, -1,
                          {"valgrind", "--tool=callgrind", "--dump-before=xcb_map_window",
                           "--callgrind-out-file=" + out, p.path});
                x.waitMapped(pid);
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                p.instructions = firstDumpTotal(out);
            }
        }

        std::printf("Start-up to the window mapped on Xvfb %s, median of %d alternating runs\n",
                    display.c_str(), rounds);
        const double bare = median(programs[1].seconds);
        const double filled = median(programs[2].seconds);
        const double bareMemory = median(programs[1].peakKiB);
        for (const Program& p : programs) {
            const auto [low, high] = std::minmax_element(p.seconds.begin(), p.seconds.end());
            std::printf("  %-42s %7.2f ms (%.2f to %.2f)  %5.3f x bare  %5.3f x filled  "
                        "peak %6.0f KiB (%5.3f x bare)",
                        p.name, median(p.seconds) * 1e3, *low * 1e3, *high * 1e3,
                        median(p.seconds) / bare, median(p.seconds) / filled, median(p.peakKiB),
                        median(p.peakKiB) / bareMemory);
            if (p.instructions > 0)
                std::printf("  %7.2f M instructions (%5.3f x bare)", p.instructions / 1e6,
                            double(p.instructions) / double(programs[1].instructions));
            std::printf("\n");
        }
        const double ratio = median(programs[0].seconds) / bare;
        const double memory = median(programs[0].peakKiB) / bareMemory;
        std::printf("program / bare form: %.3f (goal <= 1.10) %s\n", ratio,
                    ratio <= 1.10 ? "met" : "MISSED");
        std::printf("program / filled form: %.3f\n", median(programs[0].seconds) / filled);
        std::printf("peak memory, program / bare form: %.3f (goal <= 1.05) %s\n", memory,
                    memory <= 1.05 ? "met" : "MISSED");
        if (programs[0].instructions > 0)
            std::printf("instructions to the map request, program - filled form: %+.2f M "
                        "(goal <= +2 M) %s\n",
                        (programs[0].instructions - programs[2].instructions) / 1e6,
                        programs[0].instructions <= programs[2].instructions + 2000000 ? "met"
                                                                                       : "MISSED");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::filesystem::remove_all(runtime);
    return status;
}
