#include "platform/std_input.h"

#include <windows.h>

namespace console {

InputKind ProbeStdInput() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  switch (::GetFileType(input)) {
    case FILE_TYPE_DISK: {
      LARGE_INTEGER here;
      const LARGE_INTEGER none{};
      return ::SetFilePointerEx(input, none, &here, FILE_CURRENT) ? InputKind::kMovable
                                                                  : InputKind::kUntold;
    }
    case FILE_TYPE_PIPE: return InputKind::kPipe;
    default: return InputKind::kStream;
  }
}

// Windows pipes are read as they come.
std::size_t PeekStdInput(void*, std::size_t) { return 0; }

}  // namespace console
