// How every libjpeg call of the siblings (the decoder, the thumbnail
// encoder) hears of a fatal error. libjpeg reports it through error_exit,
// which must not return: it jumps back to the setjmp of the function that
// owns the manager. Nothing with a destructor may live in that function
// between the setjmp and the libjpeg calls, and what it still needs after
// the jump is reached through a pointer into its caller's frame.
#ifndef VELQUIN_SIBLING_SUPPORT_JPEG_ERRORS_H
#define VELQUIN_SIBLING_SUPPORT_JPEG_ERRORS_H

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace velquin::sibling {

struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Jumps to the owner's setjmp: libjpeg's error_exit, and the way out for
// a progress monitor that stops a decode.
[[noreturn]] inline void leaveJpegCall(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorJump *>(info->err)->jump, 1);
}

// Warnings and traces (corrupt data in a broken file, which still gives a
// picture) are not worth a line on the host's output.
inline void ignoreJpegMessage(j_common_ptr) {}

// The manager for `info.err`: libjpeg's defaults, with fatal errors jumping
// and messages dropped.
inline jpeg_error_mgr *jumpingErrorManager(JpegErrorJump &error) {
  jpeg_error_mgr *manager = jpeg_std_error(&error.manager);
  manager->error_exit = leaveJpegCall;
  manager->output_message = ignoreJpegMessage;
  return manager;
}

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_JPEG_ERRORS_H
