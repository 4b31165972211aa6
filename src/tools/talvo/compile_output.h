// What talvo compile writes to disk: the record images of --records (one folder of NNNN.rec
// files per template database) and the Palm databases of --pdb. Each set is built aside and
// swapped into its directory whole, under the directory's lock, so two compiles into one
// directory leave one template or the other, never a mix of both.
#pragma once

#include <string>
#include <vector>

#include "platform/staged_replacement.h"
#include "templates/appdefinition.h"

namespace talvo::tools {

// One set of entries staged for a directory, waiting to be swapped in.
struct StagedOutput {
    std::string option;  // "--records" or "--pdb", for messages
    std::string dir;
    StagedReplacement stage;
    std::vector<std::string> names;
    StagedReplacement::CarryOver carry_over;
};

// Stages DIR/MD-cc0-Vsk1/NNNN.rec and the two other folders: every record image, exactly
// total_size() bytes, numbered from 0000 in download order. Files of a folder being replaced
// that are not record images (NNNN.rec) are carried over into the new folder.
bool stage_record_folders(const Anappdefinition& app, StagedOutput& out, std::string& error);

// Stages DIR/MD-cc0-Vsk1.pdb and the two other databases.
bool stage_palm_databases(const Anappdefinition& app, StagedOutput& out, std::string& error);

// Swaps what was staged into out.dir. On failure the directory is as it was.
bool commit_output(StagedOutput& out, std::string& error);

}  // namespace talvo::tools
