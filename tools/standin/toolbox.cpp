// The stand-in set's toolbox: noise, colours, palettes, nearest-colour tables and the
// small rasteriser the pictures are drawn with.
#include <algorithm>
#include <cmath>

#include "standin/standin_parts.h"

namespace standin {

// ---------------------------------------------------------------------------------------
// Noise

TileNoise::TileNoise(int cells, uint64_t seed) : cells(cells), lattice(size_t(cells) * size_t(cells)) {
    // The lattice is filled row by row from one generator, so a different cell count moves every
    // value after the first row, even with the same seed.
    Rng rng(seed);
    for (double& v : lattice) v = rng.unit();
}

// Blends the four lattice values around the point. A full mapSize always spans the whole lattice:
// with 4 cells and a mapSize of 256, x = 96 lands at 1.5, halfway between columns 1 and 2.
double TileNoise::at(double x, double y) const {
    const double fx = x * cells / mapSize;
    const double fy = y * cells / mapSize;
    const double ix = std::floor(fx);
    const double iy = std::floor(fy);
    double tx = fx - ix;
    double ty = fy - iy;
    // Smoothstep weights flatten the slope at the cell borders, which would show as creases under
    // a plain linear blend; 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto cell = [&](int cx, int cy) {
        // The remainder of a negative number is negative in C++, hence the second step: with 4
        // cells, -1 becomes 3. Column 4 becomes 0, which makes the noise tile.
        cx = ((cx % cells) + cells) % cells;
        cy = ((cy % cells) + cells) % cells;
        return lattice[size_t(cy) * size_t(cells) + size_t(cx)];
    };
    const int x0 = int(ix);
    const int y0 = int(iy);
    const double top = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * tx;
    const double bottom = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Each octave doubles the cell count, so 4 cells and 5 octaves give 4, 8, 16, 32 and 64. The
// factor 131 keeps the octave seeds of neighbouring base seeds apart for up to 131 octaves.
std::vector<TileNoise> noiseOctaves(int firstCells, int count, uint64_t seed) {
    std::vector<TileNoise> octaves;
    for (int i = 0; i < count; ++i) octaves.emplace_back(firstCells << i, seed * 131 + uint64_t(i));
    return octaves;
}

double fractalNoise(const std::vector<TileNoise>& octaves, double x, double y, double gain) {
    double sum = 0;
    double weight = 1;
    double total = 0;
    for (const TileNoise& n : octaves) {
        sum += n.at(x, y) * weight;
        total += weight;
        weight *= gain;
    }
    // Dividing by the summed weights keeps the result within the lattice's range for any positive
    // gain. The list must not be empty, or this divides zero by zero.
    return sum / total;
}

// ---------------------------------------------------------------------------------------
// Colour

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    // The weight is not clamped: outside 0..1 it extrapolates past the two colours.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(const Rgb& a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb add(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb clampRgb(const Rgb& a) {
    return {std::clamp(a.r, 0.0, 63.0), std::clamp(a.g, 0.0, 63.0), std::clamp(a.b, 0.0, 63.0)};
}

Rgb hsv(double hueTurns, double saturation, double value) {
    double h = (hueTurns - std::floor(hueTurns)) * 6.0;
    // A tiny negative hue can round up to a full turn, giving h = 6; the remainder brings that
    // back to sector 0.
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
    }
}

Bytes Pal::bytes() const {
    Bytes out(paletteBytes, 0);
    for (int i = 0; i < 256; ++i) {
        // Colour arithmetic may leave 0..63, so the clamp must come before the narrowing to bytes,
        // which would wrap.
        const Rgb k = clampRgb(c[size_t(i)]);
        out[size_t(i) * 3] = uint8_t(std::lround(k.r));
        out[size_t(i) * 3 + 1] = uint8_t(std::lround(k.g));
        out[size_t(i) * 3 + 2] = uint8_t(std::lround(k.b));
    }
    return out;
}

// Spreads the stops evenly and hits both ends exactly; it needs at least two stops.
void paletteRamp(Pal& pal, int first, int count, const std::vector<Rgb>& stops) {
    const int segments = int(stops.size()) - 1;
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 0.0 : double(i) / (count - 1) * segments;
        // The last entry lands on the final stop: with 7 stops t is 6, and the cap selects segment
        // 5 with weight 1 instead of reading past the end.
        const int s = std::min(int(t), segments - 1);
        pal.c[size_t(first + i)] = mix(stops[size_t(s)], stops[size_t(s) + 1], t - s);
    }
}

int nearestIndex(const Bytes& pal, const Rgb& want, int first, int end) {
    const Rgb w = clampRgb(want);
    int best = first;
    double bestDistance = 1e30;
    for (int i = first; i < end; ++i) {
        const double dr = pal[size_t(i) * 3] - w.r;
        const double dg = pal[size_t(i) * 3 + 1] - w.g;
        const double db = pal[size_t(i) * 3 + 2] - w.b;
        // The eye weighs green most and blue least.
        const double d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison lets the lowest index win when the palette repeats a colour.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Row r, column i holds the entry between first and end (exclusive) that is nearest to effect(r,
// i). The effect is called for the listed rows only, and at least one must be listed.
Bytes colourTable(const Bytes& pal, const std::vector<int>& rows,
                  const std::function<Rgb(int, int)>& effect, int first, int end) {
    Bytes table(mapPixels, 0);
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (int r : sorted)
        for (int i = 0; i < 256; ++i)
            table[size_t(r) * 256 + size_t(i)] = uint8_t(nearestIndex(pal, effect(r, i), first, end));
    // An unlisted row copies the closest listed row below it, or the first listed row if there is
    // none. With rows 1 to 8 listed, row 0 copies row 1 and row 200 copies row 8.
    for (int r = 0; r < 256; ++r) {
        if (std::binary_search(sorted.begin(), sorted.end(), r)) continue;
        int source = sorted.front();
        for (int s : sorted)
            if (s <= r) source = s;
        std::copy_n(table.begin() + source * 256, 256, table.begin() + r * 256);
    }
    return table;
}

Bytes shadeTable(const Bytes& pal, const std::vector<int>& texels,
                 const std::function<Rgb(const Rgb&, int)>& darken) {
    Bytes table(mapPixels, 0);
    std::vector<int> sorted = texels;
    std::sort(sorted.begin(), sorted.end());
    for (int t : sorted) {
        const Rgb colour{double(pal[size_t(t) * 3]), double(pal[size_t(t) * 3 + 1]),
                         double(pal[size_t(t) * 3 + 2])};
        uint8_t* row = &table[size_t(t) * 256];
        // Each shade fills two columns, so column c holds shade c / 2; the columns from 128 on
        // repeat shade 63.
        for (int s = 0; s < 64; ++s) {
            const uint8_t v = uint8_t(nearestIndex(pal, darken(colour, s)));
            row[2 * s] = v;
            row[2 * s + 1] = v;
        }
        std::fill(row + 128, row + 256, row[126]);
    }
    // Unlisted texels borrow a listed neighbour's whole row, not a shading of their own colour.
    for (int t = 0; t < 256; ++t) {
        if (std::binary_search(sorted.begin(), sorted.end(), t)) continue;
        int source = sorted.front();
        for (int s : sorted)
            if (s <= t) source = s;
        std::copy_n(table.begin() + source * 256, 256, table.begin() + t * 256);
    }
    return table;
}

Bytes joinPalettes(const Bytes& first, const Bytes& second) {
    Bytes out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// ---------------------------------------------------------------------------------------
// Drawing

void fillRect(Image& img, int x0, int y0, int x1, int y1, uint8_t v) {
    // Clipping first keeps the writes inside the image; an inverted or fully outside rectangle
    // then draws nothing. The right and bottom edges are exclusive.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.w);
    y1 = std::min(y1, img.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.at(x, y) = v;
}

void fillCircle(Image& img, double cx, double cy, double r, uint8_t v) {
    const int y0 = int(std::floor(cy - r));
    const int y1 = int(std::ceil(cy + r));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        // Rows whose centre misses the circle must be skipped before the square root, which would
        // get a negative argument.
        if (dy * dy > r * r) continue;
        const double half = std::sqrt(r * r - dy * dy);
        // A pixel is filled when its centre is inside: a span from 7.6 to 12.4 fills pixels 8 to
        // 11.
        const int xa = int(std::ceil(cx - half - 0.5));
        const int xb = int(std::floor(cx + half - 0.5));
        for (int x = xa; x <= xb; ++x) img.set(x, y, v);
    }
}

void drawSegment(Image& img, double x0, double y0, double x1, double y1, uint8_t v) {
    // The extra step keeps samples less than a pixel apart, so the line has no gaps, and avoids
    // dividing by zero when both ends coincide.
    const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        img.set(int(std::floor(x0 + (x1 - x0) * t)), int(std::floor(y0 + (y1 - y0) * t)), v);
    }
}

// Even-odd scanline fill: concave outlines work, and doubly covered areas of a self-crossing
// outline stay empty.
void fillPolygon(Image& img, const std::vector<std::array<double, 2>>& pts, uint8_t v) {
    double top = 1e9, bottom = -1e9;
    for (const auto& p : pts) {
        top = std::min(top, p[1]);
        bottom = std::max(bottom, p[1]);
    }
    for (int y = std::max(0, int(std::floor(top))); y <= std::min(img.h - 1, int(std::ceil(bottom))); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            // The half-open test counts a vertex lying exactly on the scan line once where the
            // outline passes through it, so crossings stay paired. It also drops horizontal edges,
            // which would divide by zero.
            if ((a[1] <= sy && b[1] > sy) || (b[1] <= sy && a[1] > sy))
                xs.push_back(a[0] + (sy - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x <= int(std::floor(xs[i + 1] - 0.5)); ++x)
                img.set(x, y, v);
    }
}

// Value 0 is transparent, so a sprite cannot paint 0 over the image.
void stamp(Image& img, const Image& sprite, int x, int y) {
    for (int j = 0; j < sprite.h; ++j)
        for (int i = 0; i < sprite.w; ++i)
            if (sprite.get(i, j) != 0) img.set(x + i, y + j, sprite.get(i, j));
}

}  // namespace standin
