// RunViewFiles: the view files of a data source, run at connect time.
#include "exec/view_files.h"

#include <string>

#include "base/pkey_object.h"
#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"

std::int32_t RunViewFiles(DataBase& dataBase)
{
    for (PListItem* node = dataBase.viewFiles.FirstItem(); node != nullptr; node = node->next) {
        auto* file = static_cast<PStringKeyObject*>(node->object);
        const PString& path = file->key;
        const PString* text = file->Value();
        SqlParser statement(&dataBase);
        // A file with no text counts as a failed parse (-1). Exec runs only after a clean parse. A
        // status of 1, success with warnings, still counts as a defined view.
        std::int32_t status = text != nullptr ? statement.Parse(text->gets(), -1) : -1;
        if (status == 0)
            status = statement.Exec();
        if (status == 0 || status == 1)
            continue;
        // The statement's diagnostic message is added to the note only when GetError returns 0.
        char state[6] = {};
        char message[512] = {};
        std::string note = std::string(path.gets()) + ": view not defined";
        if (GetError(nullptr, nullptr, &statement, state, nullptr, message,
                static_cast<std::int16_t>(sizeof message), nullptr) == 0)
            note += std::string(": ") + message;
        ::PrintError(nullptr, &dataBase, nullptr, ERR_SUCCESS_WITH_WARNING, note.c_str());
    }
    // The list's objects are deleted before the list is emptied, so a later call finds nothing to
    // run.
    for (PListItem* node = dataBase.viewFiles.FirstItem(); node != nullptr; node = node->next)
        delete static_cast<PStringKeyObject*>(node->object);
    dataBase.viewFiles.RemoveAll();
    return LookError(nullptr, &dataBase, nullptr);
}
