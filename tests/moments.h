#pragma once
// The moments of a scripted game, drawn as a sighted child sees them.

#include <QString>

#include <functional>

namespace moments {

// Draws each moment into directory as NAME.png; failed is told of a file
// that could not be written.
void draw(const QString &directory, const std::function<void(const QString &)> &failed);

} // namespace moments
