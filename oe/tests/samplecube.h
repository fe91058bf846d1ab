// The mesh writer's 2 x 2 x 2 cube, written by the project's tool and read back through the
// file reader once per test process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "oe/readobb.h"
#include "zr/archive/media.h"

inline OBBTree* SampleCube()
{
    static OBBTree* tree = [] {
        const std::string path = "/tmp/kr_samplecube_" + std::to_string(getpid()) + ".obb";
        const std::string cmd = "/usr/bin/python3 '" + std::string(KR_SOURCE_DIR) + "/tools/obbwriter/obbwriter.py' box '" +
                                path + "'";
        if (std::system(cmd.c_str()) != 0)
            return static_cast<OBBTree*>(nullptr);
        MediaFile* f = MediaOpen(path.c_str(), "rb", nullptr);
        OBBTree* t = f ? ReadOBBFile(f) : nullptr;
        MediaClose(f);
        unlink(path.c_str());
        return t;
    }();
    return tree;
}
