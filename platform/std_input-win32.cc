#include "platform/std_input.h"

#include <windows.h>

namespace std_input {

Kind Probe(Handle handle) {
  const HANDLE input = reinterpret_cast<HANDLE>(handle);
  switch (::GetFileType(input)) {
    case FILE_TYPE_DISK: {
      LARGE_INTEGER here;
      const LARGE_INTEGER none{};
      // Moving by zero from the current position changes nothing but fails where no offset can be
      // had.
      return ::SetFilePointerEx(input, none, &here, FILE_CURRENT) ? Kind::kMovable : Kind::kUntold;
    }
    case FILE_TYPE_PIPE: return Kind::kPipe;
    default: return Kind::kStream;
  }
}

// Windows pipes are read as they come.
std::size_t Peek(Handle, void*, std::size_t) { return 0; }

void WidenPipe(Handle) {}

}  // namespace std_input
