// Scene rendering: projection, culling, depth order and drawing of the frame arrays.
// There is no depth buffer; faces are drawn nearest first, so farther faces cover
// nearer ones where they overlap. Where the processor claims rows in vector lanes, each
// face is drawn only over the rows where it still shows (see claimTexturedTriangle): the
// same frame, with much less of it drawn twice.
#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "gfx/gfx.h"

namespace {

// Turns the vertices and faces gathered for one frame into pixels in the target buffer. Projection
// works in place: x and y become screen pixels while z stays camera depth, so it must run just
// once on a frame's vertices and before culling, which needs the screen positions. Culling fills
// two parallel arrays, a depth key and a face index, which are sorted together and then walked to
// draw. Drawing picks a filler by face kind and reads normals and texture coordinates that the
// transform step left in the frame arrays.
constexpr int32_t screenCentreX = screenWidth / 2;
constexpr int32_t screenCentreY = screenHeight / 2;
constexpr float oneThird = 1.0f / 3.0f;
constexpr double environmentScale = 2.0;
constexpr double environmentCentre = 127.0;

int32_t roundToInt(double f) { return truncToInt32(f + 0.5); }

// Focal factor 65536: at depth 65536 one camera unit is one pixel. The shift wraps in
// 32 bits for |x| of 32768 and more.
void projectVertices(Scene& scene) {
    // Capped at the array's size, so a total that runs ahead of it cannot index past the end.
    const size_t n = std::min<size_t>(scene.vertexTotal, scene.frameVertices.size());
    for (size_t i = 0; i < n; ++i) {
        Vec3& p = scene.frameVertices[i];
        // Changed in the stored vertex, so the depth keys and the depth test see 1 as well.
        if (p.z == 0.0f) p.z = 1.0f;
        const int32_t xi = roundToInt(p.x), yi = roundToInt(p.y);
        int32_t zi = roundToInt(p.z);
        // A depth such as 0.3 rounds to 0 and would divide by zero. Only the divisor changes here;
        // p.z keeps 0.3.
        if (zi == 0) zi = 1;
        // For x = 100 at depth 131072 this is 6553600 / 131072 = 50 pixels from the centre.
        p.x = float(wrapAdd(wrapDiv(shiftLeft16(xi), zi), screenCentreX));
        p.y = float(wrapAdd(wrapDiv(shiftLeft16(yi), zi), screenCentreY));
    }
}

// Keeps the faces that are counter-clockwise on screen, keyed by the sum of their three
// depths; returns how many.
int cullAndKey(Scene& scene) {
    const size_t faces = std::min<size_t>(scene.faceTotal, scene.frameFaces.size());
    int n = 0;
    for (size_t f = 0; f < faces; ++f) {
        const Face& face = scene.frameFaces[f];
        const Vec3& a = scene.frameVertices[face.a];
        const Vec3& b = scene.frameVertices[face.b];
        const Vec3& c = scene.frameVertices[face.c];
        // With a = (0,0), b = (0,10), c = (10,0) this gives 10 * -10 - 0 = -100 and the face is
        // kept. Swapping b and c gives 100 and drops it, and a face with no area on screen gives 0
        // and is dropped too.
        const double cross = (double(c.x) - a.x) * (double(a.y) - b.y) - (double(c.y) - a.y) * (double(a.x) - b.x);
        if (cross < 0) {
            // The sum orders faces as their mean depth would, without a division.
            scene.depthKeys[size_t(n)] = roundToInt(double(a.z) + b.z + c.z);
            scene.drawOrder[size_t(n)] = int32_t(f);
            ++n;
        }
    }
    return n;
}

// Kept: the light vector runs from the light to the face and the sum is not negated, and
// the face centre is taken in screen x, y with camera z.
uint8_t flatColour(const Scene& scene, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
    double intensity = 0;
    if (scene.lightCount > 0) {
        Vec3 centre;
        centre.x = float((double(a.x) + b.x + c.x) * oneThird);
        centre.y = float((double(a.y) + b.y + c.y) * oneThird);
        centre.z = float((double(a.z) + b.z + c.z) * oneThird);
        const int32_t lights = std::min<int32_t>(scene.lightCount, int32_t(scene.lights.size()));
        for (int32_t j = 0; j < lights; ++j) {
            Vec3 l;
            l.x = centre.x - scene.lights[size_t(j)].x;
            l.y = centre.y - scene.lights[size_t(j)].y;
            l.z = centre.z - scene.lights[size_t(j)].z;
            vecNormalise(l);
            // Face normals are built 255 long, so a unit vector along one adds about 255. Several
            // lights can go past the colour range, which the clamp below cuts off.
            intensity += double(l.x) * n.x + double(l.y) * n.y + double(l.z) * n.z;
        }
    } else {
        const Vec3& d = scene.lightDirection;
        // Direction (0,0,-1) and normal (0,0,255) give 255: a face turned against the light is
        // brightest.
        intensity = -(double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z);
    }
    if (intensity < 0) return 0;
    if (intensity > 255) return 255;
    return uint8_t(roundToInt(intensity));
}

bool deeperThanOne(const Vec3& a, const Vec3& b, const Vec3& c) {
    // One corner deeper than 1 is enough; a face is skipped only when all three fail.
    return truncToInt32(a.z) > 1 || truncToInt32(b.z) > 1 || truncToInt32(c.z) > 1;
}

// Vertex normals are built 64 long, so a component of 0 maps to 127, the middle of a 256-texel
// map, and 64 maps to 255.
int32_t environmentCoordinate(float normal) { return truncToInt32(environmentScale * normal + environmentCentre); }

void drawFlatFace(const Scene& scene, int32_t f, uint8_t* target) {
    const Face& face = scene.frameFaces[size_t(f)];
    const Vec3& a = scene.frameVertices[face.a];
    const Vec3& b = scene.frameVertices[face.b];
    const Vec3& c = scene.frameVertices[face.c];
    const uint8_t colour = flatColour(scene, a, b, c, scene.frameFaceNormals[size_t(f)]);
    fillFlatTriangle(truncToInt32(a.x), truncToInt32(a.y), truncToInt32(b.x), truncToInt32(b.y), truncToInt32(c.x),
                     truncToInt32(c.y), colour, target);
}

// The triangle a textured or environment face draws; no texels when it draws nothing.
TexturedTriangle texturedTriangleOf(const Scene& scene, int32_t f) {
    TexturedTriangle t;
    const Face& face = scene.frameFaces[size_t(f)];
    if (face.kind != faceTextured && face.kind != faceEnvironment) return t;
    const Vec3* corners[3] = {&scene.frameVertices[face.a], &scene.frameVertices[face.b], &scene.frameVertices[face.c]};
    if (!deeperThanOne(*corners[0], *corners[1], *corners[2])) return t;
    if (face.texture < 0 || face.texture >= scene.textureCount || size_t(face.texture) >= scene.textures.size())
        return t;
    const Texture& tex = scene.textures[size_t(face.texture)];
    if (tex.pixels.size() != size_t(tex.width) * size_t(tex.height)) return t;
    const uint32_t vertex[3] = {face.a, face.b, face.c};
    for (int i = 0; i < 3; ++i) {
        t.x[i] = truncToInt32(corners[i]->x);
        t.y[i] = truncToInt32(corners[i]->y);
        if (face.kind == faceTextured) {
            t.u[i] = truncToInt32(corners[i]->u);
            t.v[i] = truncToInt32(corners[i]->v);
        } else {
            const Vec3& normal = scene.frameVertexNormals[vertex[i]];
            t.u[i] = environmentCoordinate(normal.x);
            t.v[i] = environmentCoordinate(normal.y);
        }
    }
    t.texels = tex.pixels.data();
    t.texWidth = tex.width;
    t.texHeight = tex.height;
    return t;
}

void drawFace(const Scene& scene, int32_t f, uint8_t* target) {
    if (scene.frameFaces[size_t(f)].kind == faceFlat) {
        drawFlatFace(scene, f, target);
        return;
    }
    const TexturedTriangle t = texturedTriangleOf(scene, f);
    if (t.texels) fillTexturedTriangle(t, target);
}

// The n faces in drawing order, each over the rows where it shows: claimed last to first,
// then drawn first to last over their bands. Only for textured faces (the flat filler's
// spans differ): false, with nothing drawn, when one of them is flat.
bool drawShownRows(Scene& scene, int n, uint8_t* target) {
    if (scene.frameTriangles.size() < size_t(n)) scene.frameTriangles.resize(size_t(n));
    if (scene.frameBands.size() < size_t(n)) scene.frameBands.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        const int32_t f = scene.drawOrder[size_t(k)];
        if (scene.frameFaces[size_t(f)].kind == faceFlat) return false;
        scene.frameTriangles[size_t(k)] = texturedTriangleOf(scene, f);
    }
    ClaimedPixels claimed;
    for (int k = n - 1; k >= 0; --k)
        scene.frameBands[size_t(k)] = claimTexturedTriangle(scene.frameTriangles[size_t(k)], claimed, widestClaimLanes());
    for (int k = 0; k < n; ++k) {
        const RowBand band = scene.frameBands[size_t(k)];
        if (band.first < band.end) fillTexturedTriangleRows(scene.frameTriangles[size_t(k)], target, band);
    }
    return true;
}

// Ranges up to this long are partitioned from lists of their stops; a longer one (no
// scene of the show has one) by the scans themselves.
constexpr int listedRangeLimit = 1024;

struct PartitionStops {
    int32_t left[listedRangeLimit], right[listedRangeLimit];
};

void swapEntries(int32_t* keys, int32_t* values, int a, int b) {
    std::swap(values[a], values[b]);
    std::swap(keys[a], keys[b]);
}

// Hoare's partition of lo .. hi about the pivot: the left scan stops at each key not
// below it, the right scan at each key not above it, and the two swap while the left stop
// is not past the right one. Leaves i and j where the scans end.
void partitionByScans(int32_t* keys, int32_t* values, int lo, int hi, int32_t pivot, int& i, int& j) {
    i = lo;
    j = hi;
    do {
        while (keys[i] < pivot) ++i;
        while (keys[j] > pivot) --j;
        if (i <= j) swapEntries(keys, values, i++, j--);
    } while (i <= j);
}

// The same partition without its unpredictable branches. Until the scans meet, every
// place they read still holds its key from before: so the left stops are the places of
// the keys not below the pivot in ascending order, the right stops those of the keys not
// above it in descending order, and the m-th of each are swapped while the left is not
// past the right (the pivot's own place is in both lists, so at least once). One pass
// lists both with no branch. After the last swap (places a and b) the scans go on from
// a + 1 and b - 1; each ends at its next stop if that lies between, else at the place
// the last swap just filled (b for the left scan, a for the right one).
void partitionByLists(int32_t* keys, int32_t* values, int lo, int hi, int32_t pivot, PartitionStops& stops, int& i,
                      int& j) {
    int lefts = 0, rights = 0;
    for (int p = lo; p <= hi; ++p) {
        stops.left[lefts] = p;
        lefts += keys[p] >= pivot;
        stops.right[rights] = p;   // ascending: the m-th from the right is rights - 1 - m
        rights += keys[p] <= pivot;
    }
    auto rightStop = [&](int m) { return stops.right[rights - 1 - m]; };
    int swaps = 0;
    while (swaps < lefts && swaps < rights && stops.left[swaps] <= rightStop(swaps)) ++swaps;
    for (int m = 0; m < swaps; ++m) swapEntries(keys, values, stops.left[m], rightStop(m));
    const int a = stops.left[swaps - 1], b = rightStop(swaps - 1);
    if (b - a <= 1) {
        i = a + 1;
        j = b - 1;
        return;
    }
    i = swaps < lefts && stops.left[swaps] <= b - 1 ? stops.left[swaps] : b;
    j = swaps < rights && rightStop(swaps) >= a + 1 ? rightStop(swaps) : a;
}

void sortRange(int32_t* keys, int32_t* values, int lo, int hi, PartitionStops& stops) {
    for (;;) {
        const int32_t pivot = keys[(lo + hi) / 2];
        int i = 0, j = 0;
        if (hi - lo < listedRangeLimit)
            partitionByLists(keys, values, lo, hi, pivot, stops, i, j);
        else
            partitionByScans(keys, values, lo, hi, pivot, i, j);
        if (lo < j) sortRange(keys, values, lo, j, stops);
        if (i >= hi) return;
        lo = i;   // the upper part by iteration
    }
}

}  // namespace

// Quicksort with Hoare's partition about the middle key: equal keys end in the order that
// partition gives them, which the pictures depend on.
void sortFaces(int32_t* keys, int32_t* values, int lo, int hi) {
    PartitionStops stops;
    sortRange(keys, values, lo, hi, stops);
}

void renderScene(Scene& scene, uint8_t* target) {
    projectVertices(scene);
    const int n = cullAndKey(scene);
    if (n >= 2) sortFaces(scene.depthKeys.data(), scene.drawOrder.data(), 0, n - 1);
    if (widestClaimLanes() == ClaimLanes::none || !drawShownRows(scene, n, target))
        for (int k = 0; k < n; ++k) drawFace(scene, scene.drawOrder[size_t(k)], target);
    scene.vertexTotal = 0;
    scene.faceTotal = 0;
}
