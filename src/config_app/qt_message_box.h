// The Qt message box: the implementation of the message-box layer that talvoconfig installs
// at start-up. A notice shows a warning icon and OK; a question shows a question icon with
// Yes and No. Each box is modal, owned by no window, and captioned as asked.
#pragma once

#include <memory>

#include "platform/message_box.h"

namespace talvo {

// A question answers yes only when Yes was clicked; Escape or closing the box answers no.
std::unique_ptr<MessageBoxUi> make_qt_message_box();

}  // namespace talvo
