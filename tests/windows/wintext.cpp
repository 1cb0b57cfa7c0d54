// Reads and presses the controls of the windows on the desktop, holds files open and reads their
// rights, for the tests of the installer and the uninstaller under wine (installer_pages.py,
// uninstaller.py, installer_folders.py):
//   wintext list        one JSON object a line for each visible top-level window, with its
//                       controls: {"hwnd", "pid", "class", "title", "controls": [{"hwnd",
//                       "class", "id", "text", "visible", "enabled", "checked"}]}
//   wintext click HWND  presses a button (BM_CLICK, posted: a box that the click opens does not
//                       hold this program up)
//   wintext hold FILE [SHARE]
//                       keeps FILE open until its standard input ends, shared with no one (as
//                       Windows keeps a running program's file) or as SHARE says ("r", "rw",
//                       "rwd": reading, writing, removing); writes "held" once it has it
//   wintext sd PATH     writes the owner and the access list of PATH as SDDL
// Texts are read with WM_GETTEXT, as a screen reader reads them, and written in UTF-8.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    std::string converted;
    if (!text.empty()) {
        int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
        converted.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            converted.data(), size, nullptr, nullptr);
    }
    return converted;
}

std::string json_string(const std::wstring& text)
{
    std::string quoted = "\"";
    for (unsigned char c : utf8(text)) {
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

// The arguments as typed: argv holds them in the ANSI code page, which may lack their letters.
std::wstring argument(int index)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring found = arguments && index < count ? arguments[index] : L"";
    LocalFree(arguments);
    return found;
}

void print_error(const char* what, const std::wstring& path)
{
    DWORD error = GetLastError();
    std::fprintf(stderr, "wintext: %s %s (%lu)\n", what, utf8(path).c_str(), error);
}

int hold(const std::wstring& path, const std::wstring& share)
{
    DWORD mode = 0;
    for (wchar_t c : share) {
        if (c == L'r')
            mode |= FILE_SHARE_READ;
        else if (c == L'w')
            mode |= FILE_SHARE_WRITE;
        else if (c == L'd')
            mode |= FILE_SHARE_DELETE;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        print_error("cannot open", path);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}

int print_descriptor(const std::wstring& path)
{
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &size);
    std::string buffer(size, '\0');
    wchar_t* text = nullptr;
    if (size == 0 || !GetFileSecurityW(path.c_str(), wanted, buffer.data(), size, &size)
        || !ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1,
                                                                 wanted, &text, nullptr)) {
        print_error("cannot read the descriptor of", path);
        return 1;
    }
    std::printf("%s\n", utf8(text).c_str());
    LocalFree(text);
    return 0;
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
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "hold") == 0)
        return hold(argument(2), argc == 4 ? argument(3) : L"");
    if (argc == 3 && std::strcmp(argv[1], "sd") == 0)
        return print_descriptor(argument(2));
    std::fputs("usage: wintext list | wintext click HWND | wintext hold FILE [SHARE]\n"
               "       wintext sd PATH\n",
               stderr);
    return 2;
}
