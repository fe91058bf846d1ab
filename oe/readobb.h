// Collision-mesh files: the reader of one open file, the loader and cache by mesh name, their
// memory reports, and the small symmetric eigen-decomposition of the object engine.
//
// A file (little-endian) is: version (u32, 1), numverts, numfaces, numnodes (u32), the vertices
// (3 f32 each), the faces (3 u16 vertex indices each), the nodes (52 bytes each: centre, then
// three axes scaled by their half-extents, then a_index and b_index as u16; a_index 0xFFFF marks
// a leaf whose b_index is its face), then radius, volume (-1: no mass properties), centre of
// mass, moments and products (f32). Node 0 is the root.
#pragma once

#include <cstddef>

#include "zr/collide/obbtree.h"

struct MediaFile;
struct MemoryReport;

// The tree of a mesh: from the cache, else read from "hxm/<name>.obb", its lower-cased form,
// "temp/<name>.obb" and its lower-cased form, in that order (".obb2" with the flag). A mesh
// without a usable file gets the tree of "default" and a warning on every request (not with the
// flag, and not for "default" itself). Null for a null name or when nothing can be loaded.
OBBTree* LoadOBBTree(const char* name, bool useObb2);

// Reads one tree from the file's current position into one new block; the file stays open.
// Null for a version other than 1 (failure left null), or for a broken file: then failure (when
// given) names the check that failed and nothing is kept.
OBBTree* ReadOBBFile(MediaFile* file, const char** failure = nullptr);

// The reader's shutdown hook: trees and the cache live until the process ends.
void OBBShutdown();

// The bytes of a tree's block (the header alone without a node array), added to the report.
size_t ReportOBBTreeMemory(const OBBTree* tree, MemoryReport& report, const char* name);
// Every cached tree as prefix[name], then the prefix with the cache's total.
size_t ReportOBBCacheMemory(MemoryReport& report, const char* prefix);
// A holder record whose second field is a tree reference.
struct OBBHolder {
    void* owner;
    const OBBTree* tree;
};
size_t ReportOBBHolderMemory(const OBBHolder* holder, MemoryReport& report, const char* name);

// Cyclic Jacobi eigen-decomposition of the symmetric 3x3 matrix a (row-major; only the upper
// triangle is read, its off-diagonal elements are overwritten). Column k of v is the unit
// eigenvector of d[k] (not sorted). Returns the sweeps done; after 50 it reports on standard
// error and returns 50 with v and d unwritten.
int JacobiEigen3(double a[3][3], double v[3][3], double d[3]);
// The eigenvectors alone; v is the identity when the sweep limit is reached.
void EigenVectors3(double v[3][3], double a[3][3]);
