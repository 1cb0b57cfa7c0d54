/* Reads and presses the controls of the windows on the desktop, for the tests that drive the
 * installer and the uninstaller under wine (installer_pages.py):
 *   wintext list        one JSON object a line for each visible top-level window, with its
 *                       controls: {"hwnd", "pid", "class", "title", "controls": [{"hwnd",
 *                       "class", "id", "text", "visible", "enabled", "checked"}]}
 *   wintext click HWND  presses a button (BM_CLICK, posted: a box the click opens does not
 *                       hold this program up)
 * Texts are read with WM_GETTEXT, as a screen reader does, and written in UTF-8. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void put_json_string(const wchar_t *text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char *utf8 = malloc(size > 0 ? size : 1);
  if (!utf8 || size <= 0) {
    fputs("\"\"", stdout);
    free(utf8);
    return;
  }
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
  putchar('"');
  for (const unsigned char *c = (const unsigned char *)utf8; *c; ++c) {
    if (*c == '"' || *c == '\\')
      printf("\\%c", *c);
    else if (*c < 0x20)
      printf("\\u%04x", *c);
    else
      putchar(*c);
  }
  putchar('"');
  free(utf8);
}

static wchar_t *window_text(HWND hwnd) {
  LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  wchar_t *text = calloc((size_t)length + 2, sizeof(wchar_t));
  if (text)
    SendMessageW(hwnd, WM_GETTEXT, (WPARAM)length + 1, (LPARAM)text);
  return text;
}

static int first_control;

static BOOL CALLBACK list_control(HWND hwnd, LPARAM unused) {
  (void)unused;
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, 256);
  wchar_t *text = window_text(hwnd);
  int checked = 0;
  if (_wcsicmp(name, L"Button") == 0)
    checked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  printf("%s{\"hwnd\": %llu, \"class\": ", first_control ? "" : ", ",
         (unsigned long long)(UINT_PTR)hwnd);
  put_json_string(name);
  printf(", \"id\": %d, \"text\": ", GetDlgCtrlID(hwnd));
  put_json_string(text ? text : L"");
  printf(", \"visible\": %s, \"enabled\": %s, \"checked\": %s}",
         IsWindowVisible(hwnd) ? "true" : "false", IsWindowEnabled(hwnd) ? "true" : "false",
         checked ? "true" : "false");
  first_control = 0;
  free(text);
  return TRUE;
}

static BOOL CALLBACK list_window(HWND hwnd, LPARAM unused) {
  (void)unused;
  if (!IsWindowVisible(hwnd))
    return TRUE;
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, 256);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t *title = window_text(hwnd);
  printf("{\"hwnd\": %llu, \"pid\": %lu, \"class\": ", (unsigned long long)(UINT_PTR)hwnd,
         (unsigned long)pid);
  put_json_string(name);
  fputs(", \"title\": ", stdout);
  put_json_string(title ? title : L"");
  fputs(", \"controls\": [", stdout);
  first_control = 1;
  EnumChildWindows(hwnd, list_control, 0); /* every descendant, the page's own ones too */
  fputs("]}\n", stdout);
  free(title);
  return TRUE;
}

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "list") == 0) {
    EnumWindows(list_window, 0);
    fflush(stdout);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "click") == 0) {
    HWND hwnd = (HWND)(UINT_PTR)_strtoui64(argv[2], NULL, 10);
    if (!IsWindow(hwnd)) {
      fprintf(stderr, "wintext: no window %s\n", argv[2]);
      return 1;
    }
    return PostMessageW(hwnd, BM_CLICK, 0, 0) ? 0 : 1;
  }
  fputs("usage: wintext list | wintext click HWND\n", stderr);
  return 2;
}
