/*
 * Turns libjpeg's fatal errors into a false return. run_jpeg_step records where to jump back to,
 * the error hook stores the message and jumps there, and the caller then reads the text from the
 * same manager. The jump target is valid only while run_jpeg_step is still on the stack.
 */
#include "codec/jpeg/jpeg_error.h"

#include <cstring>
#include <type_traits>

namespace imgbind::codec::jpeg {

// Standard layout is what lets manager_of cast a pointer to the first member back to the whole
// struct.
static_assert(std::is_standard_layout_v<JpegErrorManager>);

namespace {

// Every message the library's table can raise fits in this many bytes.
constexpr size_t kMaxMessageBytes = 80;

JpegErrorManager& manager_of(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

}  // namespace

void init_jpeg_error_manager(JpegErrorManager& manager) {
  std::memset(&manager, 0, sizeof(manager));
  // Fills in the library's default hooks, so our own must be installed after it.
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = raise_jpeg_error;
  manager.pub.emit_message = ignore_jpeg_message;
}

void raise_jpeg_error(j_common_ptr cinfo) {
  JpegErrorManager& manager = manager_of(cinfo);
  std::memset(manager.message, 0, sizeof(manager.message));
  if (manager.pub.format_message != nullptr) {
    manager.pub.format_message(cinfo, manager.message);
  } else {
    std::snprintf(manager.message, sizeof(manager.message), "libjpeg error: %d",
                  manager.pub.msg_code);
  }
  // The non-zero value makes setjmp return a second time as a failure.
  std::longjmp(manager.jump, 1);
}

void ignore_jpeg_message(j_common_ptr, int) {}

bool run_jpeg_step(JpegErrorManager& manager, void (*step)(void*), void* context) {
  if (setjmp(manager.jump) != 0) return false;
  step(context);
  return true;
}

std::string jpeg_error_text(const JpegErrorManager& manager) {
  return std::string(manager.message, strnlen(manager.message, kMaxMessageBytes));
}

}  // namespace imgbind::codec::jpeg
