// tools/writers/mesh3ds.h — writes 3D Studio chunk files: Main, Object Mesh, one Object
// Block per mesh with its Tri-Mesh of vertex, face and mapping lists, plus some chunks a
// reader must skip (a version, a material, smoothing groups, a keyframe section).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Mesh3dsVertex { float x = 0, y = 0, z = 0; };
struct Mesh3dsMapping { float u = 0, v = 0; };
struct Mesh3dsFace { uint16_t a = 0, b = 0, c = 0, flags = 0; };

struct Mesh3ds {
    std::string name;
    std::vector<Mesh3dsVertex> vertices;
    std::vector<Mesh3dsMapping> mappings;    // empty: no mapping list
    std::vector<Mesh3dsFace> faces;
};

std::vector<uint8_t> write3ds(const std::vector<Mesh3ds>& meshes);
