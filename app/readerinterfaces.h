#pragma once
// How the window's own widgets present themselves to a screen reader, for
// the ear alone (nothing drawn changes):
// - the surface under every control is a tool bar named with the details a
//   player asks for (the record, the counters, the time left): a reader says
//   the tool bar around the focus on "where am I", never while it moves
//   inside; when the focus comes into it from outside (the menu bar, a box)
//   the window keeps the name empty a moment, so that the question comes
//   first (Tavola);
// - the verdict's button (cmdNext) tells no access key;
// - the answer box tells no selection, and its text is read whole;
// - a label is read by its caption; one whose caption ends in line breaks
//   (the record's, as the files hold it) takes, for the reader, only the
//   height of its text, so that flat review finds it on the line it is seen on.

namespace readerinterfaces {

// Installs the interfaces; safe to call more than once.
void install();

} // namespace readerinterfaces
