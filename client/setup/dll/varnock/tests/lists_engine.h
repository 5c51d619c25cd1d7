// The engine of engine.h with the exports of the component list, the bills of materials and the
// record queries, and the files that they read.
#pragma once

#include "client/setup/dll/tests/engine.h"
#include "client/setup/dll/tests/record_files.h"

class Lists : public Engine
{
protected:
    // Writes the file into the scratch directory and returns its path.
    std::string file(std::string_view name, std::string_view content)
    {
        const std::string path = temp / name;
        test::write_file(path, content);
        return path;
    }

    // The lines of a result list, which is destroyed.
    Texts lines_of(DLink *list)
    {
        Texts lines;
        char line[4096];
        DLLFirstResult(list);
        while (DLLGetNextResult(list, line, sizeof line))
            lines.push_back(line);
        EXPECT_STREQ(line, "");
        DLLDestroyResults(list);
        return lines;
    }

    Texts query(const char *defaults, const char *query, const char *template_text)
    {
        return lines_of(DLLQueryBomData(defaults, query, template_text));
    }

    int read_components(const std::vector<test::Record> &records, test::RecordFileStyle style = {})
    {
        return DLLReadComponentFile(file("components.txt", record_file(records, style)).c_str());
    }

    // The names of a walk from the start, run together with blanks.
    std::string walk(ComponentEntry *(__stdcall *step)())
    {
        std::string names;
        DLLFirstComponent();
        while (const ComponentEntry *entry = step())
            names += (names.empty() ? "" : " ") + tag(entry);
        return names;
    }

    std::string tag(const ComponentEntry *entry)
    {
        char name[component_tag_buffer];
        DLLGetComponentTag(entry, name, sizeof name);
        return name;
    }

    ComponentEntry *component(const std::string &name)
    {
        DLLFirstComponent();
        while (ComponentEntry *entry = DLLGetNextComponent())
            if (tag(entry) == name)
                return entry;
        ADD_FAILURE() << "no component " << name;
        return nullptr;
    }

    static constexpr int component_tag_buffer = 1024;

    BOUND_EXPORT(varnock, DLLSetBuildListOfUnknownFieldsFlag);
    BOUND_EXPORT(varnock, DLLGetListOfUnknownFields);
    BOUND_EXPORT(varnock, DLLCreateComponentList);
    BOUND_EXPORT(varnock, DLLReadComponentFile);
    BOUND_EXPORT(varnock, DLLReadTessorkitComponentFile);
    BOUND_EXPORT(varnock, DLLComponentPuts);
    BOUND_EXPORT(varnock, DLLCloseComponentFile);
    BOUND_EXPORT(varnock, DLLFirstComponent);
    BOUND_EXPORT(varnock, DLLGetNextComponent);
    BOUND_EXPORT(varnock, DLLGetNextVisibleComponent);
    BOUND_EXPORT(varnock, DLLGetNextSelectedComponent);
    BOUND_EXPORT(varnock, DLLGetComponentSize);
    BOUND_EXPORT(varnock, DLLGetComponentType);
    BOUND_EXPORT(varnock, DLLGetComponentSelected);
    BOUND_EXPORT(varnock, DLLGetComponentHidden);
    BOUND_EXPORT(varnock, DLLCheckComponentFlags);
    BOUND_EXPORT(varnock, DLLSetComponentSelected);
    BOUND_EXPORT(varnock, DLLGetComponentTag);
    BOUND_EXPORT(varnock, DLLGetComponentDescTag);
    BOUND_EXPORT(varnock, DLLGetComponentCommentTag);
    BOUND_EXPORT(varnock, DLLGetComponentSpecialFlags);
    BOUND_EXPORT(varnock, DLLGetComponentUnknownData);
    BOUND_EXPORT(varnock, DLLGetComponentNameDesc);
    BOUND_EXPORT(varnock, DLLGetSelectedTags);
    BOUND_EXPORT(varnock, DLLGetSelectedSpecialFlags);
    BOUND_EXPORT(varnock, DLLCalculateComponentSize);
    BOUND_EXPORT(varnock, DLLExtractNameOfUnknownFld);
    BOUND_EXPORT(varnock, DLLReadBomFile);
    BOUND_EXPORT(varnock, DLLDeleteBomLine);
    BOUND_EXPORT(varnock, DLLCleanBomFileBuffer);
    BOUND_EXPORT(varnock, DLLQueryBomData);
    BOUND_EXPORT(varnock, DLLStartResults);
    BOUND_EXPORT(varnock, DLLFirstResult);
    BOUND_EXPORT(varnock, DLLGetNextResult);
    BOUND_EXPORT(varnock, DLLDestroyResults);
    BOUND_EXPORT(varnock, DLLFileSort);
    BOUND_EXPORT(varnock, DLLFindRow);
    BOUND_EXPORT(varnock, DLLUpdateBomFile);
};
