"""Screenshots, read pixel by pixel."""

import struct

from desktop.steps import Failure


class Picture:
    """A screenshot: pixels as (red, green, blue)."""

    def __init__(self, width, height, pixel):
        self.width, self.height, self._pixel = width, height, pixel

    @classmethod
    def from_xwd(cls, data):
        # The X window dump: a header of 25 big-endian 32-bit fields, the
        # window's name, the colour map, then the rows of pixels.
        fields = struct.unpack(">25I", data[:100])
        header_size, _, _, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        if depth != 24 or bits_per_pixel not in (24, 32):
            raise Failure(f"a screen of depth {depth}, {bits_per_pixel} bits a pixel")
        pixels = data[header_size + 12 * ncolors:]
        size = bits_per_pixel // 8
        order = "little" if byte_order == 0 else "big"
        shifts = [(m & -m).bit_length() - 1 for m in masks]

        def pixel(x, y):
            start = y * bytes_per_line + size * x
            value = int.from_bytes(pixels[start:start + size], order)
            return tuple((value & m) >> s for m, s in zip(masks, shifts))

        return cls(width, height, pixel)

    def pixel(self, x, y):
        return self._pixel(x, y)

    def bounds(self, colour, within):
        """The smallest rectangle holding every pixel of colour within the
        rectangle within: x, y, width, height; None where there is none."""
        left, top, width, height = within
        xs, ys = [], []
        for j in range(max(0, top), min(self.height, top + height)):
            for i in range(max(0, left), min(self.width, left + width)):
                if self._pixel(i, j) == colour:
                    xs.append(i)
                    ys.append(j)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def share(self, colour, step=8):
        """The part of the screen that shows colour, in a sample."""
        counts = self.colours(0, 0, self.width, self.height, step)
        return counts.get(colour, 0) / sum(counts.values())

    def colours(self, x, y, width, height, step=1):
        """How often each colour occurs in a rectangle."""
        counts = {}
        for j in range(y, y + height, step):
            for i in range(x, x + width, step):
                colour = self._pixel(i, j)
                counts[colour] = counts.get(colour, 0) + 1
        return counts
