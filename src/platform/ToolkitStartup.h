#pragma once

namespace varnello {

// Qt keeps per-user runtime files in the folder XDG_RUNTIME_DIR names and warns on standard
// error when it is not set (a start as root, without a login session, on the offscreen
// platform). When it is unset, this sets it to a private folder of the user's: one made for
// the program in the temporary folder, mode 0700. Called before the application object exists.
void provideRuntimeFolder();

// Platform plugins that cannot hand size hints to a window manager (offscreen, minimal) warn
// on standard error each time a window gets a minimum or fixed size: every window with a
// layout, every message box. The notice has nothing for the operator; this drops exactly it
// and passes every other message on to the handler installed before.
void dropPlatformSizeHintNotices();

}  // namespace varnello
