"""What the end-to-end tests need to drive the installed game on a real
desktop as a person does: processes that are all ended by their ids, an X
display (Xvfb) with a window manager and a D-Bus session bus of its own,
keys and clicks through xdotool, the game's window read through the
accessibility interface (AT-SPI), and bounded waits.

Every wait is bounded by STEP_TIMEOUT_S unless told otherwise.

  steps          a test's failures, its log, bounded waits, and its main
  processes      the processes a test starts, all ended by their ids
  displays       the X display or compositor, a window manager, keys and clicks
  pictures       screenshots read pixel by pixel
  accessibility  the game's window read through AT-SPI
  game           the installed game, driven as a person drives it
"""
