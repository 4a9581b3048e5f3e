// Fuzz target of the toolkit's 3DS point loader, over the file's bytes.
//
// Input: the loader's vertex and face counts (u16 each, modulo 1024), first vertex and
// first face (a byte each, modulo 16), its index base (a signed byte), then the file.
// The loader's arrays are heap blocks of exactly the size it is told, with marked
// entries before the first ones it may write: it must write nothing before them, and
// every point it loads carries u = v = 0.
#include <vector>

#include "fuzz_support.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int countChoices = 1024;
constexpr int firstChoices = 16;
constexpr int32_t marker = 0x5A5A5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const int vertexCount = in.takeU16() % countChoices;
    const int faceCount = in.takeU16() % countChoices;
    const int firstVertex = in.takeByte() % firstChoices;
    const int firstFace = in.takeByte() % firstChoices;
    const int indexBase = int(int8_t(in.takeByte()));

    const PointRecord markedPoint{marker, marker, marker, marker, marker};
    const FaceIndices markedFace{marker, marker, marker};
    std::vector<PointRecord> points(size_t(firstVertex + vertexCount), markedPoint);
    std::vector<FaceIndices> faces(size_t(firstFace + faceCount), markedFace);
    loadMeshPointsBytes(in.rest(), firstVertex, vertexCount, points.data(), indexBase, firstFace, faceCount,
                        faces.data());
    for (int i = 0; i < firstVertex; ++i)
        fuzz::require(points[size_t(i)].x == marker && points[size_t(i)].u == marker,
                      "the point loader writes nothing before the first vertex");
    for (int i = 0; i < firstFace; ++i)
        fuzz::require(faces[size_t(i)].a == marker, "the point loader writes nothing before the first face");
    for (int i = firstVertex; i < firstVertex + vertexCount; ++i)
        fuzz::require(points[size_t(i)].u == 0 && points[size_t(i)].v == 0, "loaded points carry u = v = 0");
    return 0;
}
