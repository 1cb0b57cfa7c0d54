// Reads and presses the controls of the windows on the desktop, for the tests that drive the
// installer and the uninstaller under wine (installer_pages.py):
//   wintext list        one JSON object a line for each visible top-level window, with its
//                       controls: {"hwnd", "pid", "class", "title", "controls": [{"hwnd",
//                       "class", "id", "text", "visible", "enabled", "checked"}]}
//   wintext click HWND  presses a button (BM_CLICK, posted: a box that the click opens does not
//                       hold this program up)
//   wintext hold FILE   keeps FILE open, shared with no one (as a program that has it open
//                       may), until its standard input ends; writes "held" once it has it
// Texts are read with WM_GETTEXT, as a screen reader reads them, and written in UTF-8.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string json_string(const std::wstring& text)
{
    std::string utf8;
    if (!text.empty()) {
        int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            size, nullptr, nullptr);
    }
    std::string quoted = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// A window that does not answer within a second (a program busy or ending) reads as empty.
LRESULT ask(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(hwnd, message, wparam, lparam, SMTO_ABORTIFHUNG, 1000, &answer))
        return 0;
    return static_cast<LRESULT>(answer);
}

std::wstring window_text(HWND hwnd)
{
    auto length = ask(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    auto copied = ask(hwnd, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                      reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::wstring class_name(HWND hwnd)
{
    wchar_t name[256] = L"";
    GetClassNameW(hwnd, name, 256);
    return name;
}

unsigned long long handle_number(HWND hwnd)
{
    return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd));
}

BOOL CALLBACK list_control(HWND hwnd, LPARAM controls)
{
    auto& out = *reinterpret_cast<std::string*>(controls);
    std::wstring name = class_name(hwnd);
    bool checked =
        _wcsicmp(name.c_str(), L"Button") == 0 && ask(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!out.empty())
        out += ", ";
    out += "{\"hwnd\": " + std::to_string(handle_number(hwnd)) + ", \"class\": " + json_string(name)
           + ", \"id\": " + std::to_string(GetDlgCtrlID(hwnd))
           + ", \"text\": " + json_string(window_text(hwnd))
           + ", \"visible\": " + (IsWindowVisible(hwnd) ? "true" : "false")
           + ", \"enabled\": " + (IsWindowEnabled(hwnd) ? "true" : "false")
           + ", \"checked\": " + (checked ? "true" : "false") + "}";
    return TRUE;
}

BOOL CALLBACK list_window(HWND hwnd, LPARAM)
{
    if (!IsWindowVisible(hwnd))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::string controls;
    // Every descendant: the controls of the page inside the installer's window too.
    EnumChildWindows(hwnd, list_control, reinterpret_cast<LPARAM>(&controls));
    std::string line = "{\"hwnd\": " + std::to_string(handle_number(hwnd)) + ", \"pid\": "
                       + std::to_string(pid) + ", \"class\": " + json_string(class_name(hwnd))
                       + ", \"title\": " + json_string(window_text(hwnd)) + ", \"controls\": ["
                       + controls + "]}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        EnumWindows(list_window, 0);
        std::fflush(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "click") == 0) {
        auto hwnd =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10)));
        if (!IsWindow(hwnd)) {
            std::fprintf(stderr, "wintext: no window %s\n", argv[2]);
            return 1;
        }
        return PostMessageW(hwnd, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        // The path as typed: argv holds it in the ANSI code page, which may lack its letters.
        int count = 0;
        wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
        if (!arguments || count != 3)
            return 2;
        std::wstring path = arguments[2];
        LocalFree(arguments);
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "wintext: cannot open %s (%lu)\n", argv[2], GetLastError());
            return 1;
        }
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        CloseHandle(file);
        return 0;
    }
    std::fputs("usage: wintext list | wintext click HWND | wintext hold FILE\n", stderr);
    return 2;
}
