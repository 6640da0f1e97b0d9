#pragma once

namespace VexilUI {

// Qt's compose input context reads the locale's whole compose table on the first key a process gets,
// several milliseconds the user's first key would wait for. Once the sheet's editor has the focus, this
// has it read at rest instead. Only the compose context is touched: another input method could take a
// key it is shown as typed.
void warmKeyInputOnceFocused();

} // namespace VexilUI
