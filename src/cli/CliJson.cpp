/*
 * CliJson.cpp --
 *
 *	Cli_Json (CliJson.h).
 */

#include "cli/CliJson.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class FieldType { String, Integer, Boolean, StringOrNull };

struct Field {
    std::string key;
    FieldType type;
};

/* The words of a Tcl list; false (with the message in interp) when it is
 * no list. */
bool ListWords(Tcl_Interp *interp, const char *list, std::vector<std::string> &words)
{
    int count = 0;
    const char **elements = nullptr;
    if (Tcl_SplitList(interp, list, &count, &elements) != TCL_OK) {
        return false;
    }
    words.assign(elements, elements + count);
    Tcl_Free(reinterpret_cast<char *>(elements));
    return true;
}

/* The fields of FIELDS; false with a message when one is malformed. */
bool ParseFields(Tcl_Interp *interp, const char *list, std::vector<Field> &fields)
{
    static const std::pair<const char *, FieldType> types[] = {
        {"string", FieldType::String},
        {"integer", FieldType::Integer},
        {"boolean", FieldType::Boolean},
        {"string-or-null", FieldType::StringOrNull},
    };
    std::vector<std::string> words;
    if (!ListWords(interp, list, words) || words.size() % 2 != 0) {
        Tcl_SetResult(interp, const_cast<char *>("fields must be key and type in turn"),
                      TCL_STATIC);
        return false;
    }
    for (size_t i = 0; i < words.size(); i += 2) {
        const std::pair<const char *, FieldType> *found = nullptr;
        for (const auto &type : types) {
            if (words[i + 1] == type.first) {
                found = &type;
            }
        }
        if (found == nullptr) {
            Tcl_AppendResult(interp, "unknown field type \"", words[i + 1].c_str(), "\"", nullptr);
            return false;
        }
        fields.push_back({words[i], found->second});
    }
    return true;
}

/* One value as its field's type; false with a message when it is not. */
bool Value(Tcl_Interp *interp, const Field &field, const std::string &text,
           nlohmann::ordered_json &value)
{
    switch (field.type) {
    case FieldType::String: value = text; return true;
    case FieldType::StringOrNull:
        value = text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
        return true;
    case FieldType::Integer: {
        Tcl_WideInt number = 0;
        if (Tcl_GetWideIntFromObj(interp, Tcl_NewStringObj(text.c_str(), -1), &number) != TCL_OK) {
            return false;
        }
        value = static_cast<long long>(number);
        return true;
    }
    case FieldType::Boolean: {
        int flag = 0;
        if (Tcl_GetBoolean(interp, text.c_str(), &flag) != TCL_OK) {
            return false;
        }
        value = flag != 0;
        return true;
    }
    }
    return false;
}

} // namespace

/*
 * CliJsonCmd --
 *	Cli_Json FIELDS ROWS.
 * Results:
 *	The document, indented by two blanks, without a final newline; an
 *	error when a row does not fit the fields.
 */
int CliJsonCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        Tcl_SetResult(interp,
                      const_cast<char *>("wrong # args: should be \"Cli_Json fields rows\""),
                      TCL_STATIC);
        return TCL_ERROR;
    }
    std::vector<Field> fields;
    std::vector<std::string> rows;
    if (!ParseFields(interp, argv[1], fields) || !ListWords(interp, argv[2], rows)) {
        return TCL_ERROR;
    }
    /* ordered_json keeps the keys in the order of the fields. */
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const std::string &row : rows) {
        std::vector<std::string> values;
        if (!ListWords(interp, row.c_str(), values)) {
            return TCL_ERROR;
        }
        if (values.size() != fields.size()) {
            Tcl_SetResult(interp, const_cast<char *>("a row does not fit the fields"), TCL_STATIC);
            return TCL_ERROR;
        }
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (size_t i = 0; i < fields.size(); i++) {
            nlohmann::ordered_json value;
            if (!Value(interp, fields[i], values[i], value)) {
                return TCL_ERROR;
            }
            object[fields[i].key] = value;
        }
        document.push_back(std::move(object));
    }
    /* Text that is no valid UTF-8 (a device name is host text) has its
     * bad bytes replaced instead of failing the document. */
    std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}
