// The services of the support-module layer: memory, buffer records, error records, lists, stacks
// and critical sections, and the table of them that every module's csm_init receives.
//
// Catalogue texts are outside input, so a text is used as a format only when its conversions
// fit the arguments; each conversion is then formatted on its own.
#include "asf/csm/csm.h"

#include "clientrt/messages.h"
#include "common/format_check.h"
#include "oslib/thr_shim.h"

#include <cstdio>
#include <cstring>
#include <string>

// Blocks from here go back through csm_free, which uses the same pool. Callers count on zeroed
// memory: new buffers start empty, new lists start without nodes, and csm_strdup takes its
// terminator from it.
void *csm_alloc(size_t size)
{
    return mem_zalloc(CSM_POOL, size);
}

void csm_free(void *block)
{
    // Cleanup code passes pointers that may be null, such as the data of an empty buffer, so null
    // stops here and never reaches the pool.
    if (block)
        mem_free(CSM_POOL, block);
}

char *csm_strdup(const char *text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char *copy = static_cast<char *>(csm_alloc(length + 1));
    // Only length bytes are copied; the extra byte is already zero and ends the string. For "lib",
    // 4 bytes are allocated and 3 copied.
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

csm_buffer *csm_buffer_new()
{
    return static_cast<csm_buffer *>(csm_alloc(sizeof(csm_buffer)));
}

// Size 0 gives an empty record. A negative size or a failed allocation gives null, with the record
// already freed.
csm_buffer *csm_buffer_new_sized(int32_t n)
{
    csm_buffer *buffer = csm_buffer_new();
    if (buffer && csm_buffer_alloc(buffer, n) != 0) {
        csm_free(buffer);
        return nullptr;
    }
    return buffer;
}

int csm_buffer_alloc(csm_buffer *buffer, int32_t n)
{
    if (!buffer || n < 0)
        return -1;
    // The old data goes before the new block is requested, so a failed allocation leaves the
    // buffer empty, not with its former contents. A negative size is refused earlier and leaves
    // the buffer untouched.
    csm_buffer_release(buffer);
    if (n == 0)
        return 0;
    buffer->data = csm_alloc(static_cast<size_t>(n));
    if (!buffer->data)
        return -1;
    buffer->size = n;
    return 0;
}

// Forgets the data without freeing it, unlike csm_buffer_release, so something else must still
// hold the pointer or the block is lost.
void csm_buffer_clear(csm_buffer *buffer)
{
    if (buffer)
        *buffer = {};
}

void csm_buffer_release(csm_buffer *buffer)
{
    // The reset sets size to 0, which makes a second release do nothing.
    if (buffer && buffer->size != 0) {
        csm_free(buffer->data);
        *buffer = {};
    }
}

// Frees the record as well as its data, so it suits only records that came from csm_alloc; one
// embedded in another object takes csm_buffer_release.
void csm_buffer_free(csm_buffer *buffer)
{
    if (!buffer)
        return;
    csm_free(buffer->data);
    csm_free(buffer);
}

namespace
{

// The service_ wrappers carry CSM_CALL, the calling convention of the table's entries, and pass on
// to the plain functions, so modules and this layer get the same behaviour.
void *CSM_CALL service_alloc(size_t size)
{
    return csm_alloc(size);
}
void CSM_CALL service_free(void *block)
{
    csm_free(block);
}
// Reports success for whatever pointer it gets, without looking at it.
int CSM_CALL service_check(void *)
{
    return 0;
}
void CSM_CALL service_nothing() {}
csm_buffer *CSM_CALL service_buffer_new()
{
    return csm_buffer_new();
}
csm_buffer *CSM_CALL service_buffer_new_sized(int32_t n)
{
    return csm_buffer_new_sized(n);
}
int CSM_CALL service_buffer_alloc(csm_buffer *buffer, int32_t n)
{
    return csm_buffer_alloc(buffer, n);
}
void CSM_CALL service_buffer_clear(csm_buffer *buffer)
{
    csm_buffer_clear(buffer);
}
void CSM_CALL service_buffer_release(csm_buffer *buffer)
{
    csm_buffer_release(buffer);
}
void CSM_CALL service_buffer_free(csm_buffer *buffer)
{
    csm_buffer_free(buffer);
}

// The catalogue's text, or null when it has none.
const char *catalogue_text(int32_t code)
{
    // The second lookup runs only when the first finds no text. A text with unsuitable conversions
    // is still returned, and csm_set_error deals with it.
    const char *text = msg_text_current(code);
    if (!text)
        text = msg_text_locale(code, "en_US.8859-1");
    return text;
}

// A text argument takes only %s, a number one of the listed letters. With the arguments {6, 1},
// "Error %d in line %d" passes, while a text with %s is refused.
bool fits(std::string_view format, std::initializer_list<csm_arg> arguments)
{
    // format_takes wants one list of letters per argument.
    std::string_view letters[8];
    // Keeps the loop below inside the array. The switch is the tighter limit: a message with four
    // arguments needs a new case there, or its text is refused.
    if (arguments.size() > std::size(letters))
        return false;
    size_t n = 0;
    for (const csm_arg &argument : arguments)
        letters[n++] = argument.text ? "s" : "diouxXc";
    switch (n) {
    case 0:
        return format_takes(format, {});
    case 1:
        return format_takes(format, {letters[0]});
    case 2:
        return format_takes(format, {letters[0], letters[1]});
    case 3:
        return format_takes(format, {letters[0], letters[1], letters[2]});
    default:
        return false;
    }
}

// Formats a checked text one conversion at a time.
void format_into(char *out, size_t size, std::string_view format,
                 std::initializer_list<csm_arg> arguments)
{
    std::string text;
    // This pointer is not checked against the end of the list, so callers must first have the text
    // accepted by fits for the same arguments.
    const csm_arg *argument = arguments.begin();
    size_t at = 0;
    while (at < format.size()) {
        const size_t percent = format.find('%', at);
        text.append(format.substr(at, percent - at));
        if (percent == format.npos)
            break;
        // Skips flags, width and precision to reach the conversion letter, so "%-5d" is cut out
        // whole as the spec for a single snprintf call.
        const size_t letter = format.find_first_not_of("-+ #.0123456789", percent + 1);
        const std::string spec(format.substr(percent, letter - percent + 1));
        // "%%" uses no argument, so the pointer stays where it is.
        if (format[letter] == '%') {
            text += '%';
        } else {
            char piece[CSM_TEXT_SIZE + 1024];
            if (argument->text)
                std::snprintf(piece, sizeof piece, spec.c_str(), argument->text);
            else
                std::snprintf(piece, sizeof piece, spec.c_str(), argument->number);
            text += piece;
            ++argument;
        }
        at = letter + 1;
    }
    // Going through "%s" keeps percent signs brought in by an argument literal. A result longer
    // than the record is cut and still terminated.
    std::snprintf(out, size, "%s", text.c_str());
}

} // namespace

// Entries are matched by position, so their order must follow the members of csm_services.
const csm_services csm_services_table = {
    1,
    service_alloc,
    service_free,
    service_check,
    service_nothing,
    service_buffer_new,
    service_buffer_new_sized,
    service_buffer_alloc,
    service_buffer_clear,
    service_buffer_release,
    service_buffer_free,
};

// The result is -1 in both branches, so a failing function can record the error and return in one
// statement. The code is stored as given even when the text falls back to the general one.
int csm_set_error(csm_error *record, int32_t code, std::initializer_list<csm_arg> arguments)
{
    record->code = code;
    record->third = 0;
    record->second = 0;
    const char *text = catalogue_text(code);
    if (text && fits(text, arguments)) {
        format_into(record->text, sizeof record->text, text, arguments);
        return -1;
    }
    const char *general = catalogue_text(CSM_ERR_GENERAL);
    if (!general || !fits(general, {code}))
        general = "Communication support module error %d.";
    format_into(record->text, sizeof record->text, general, {code});
    return -1;
}

int csm_map_module_error(csm_error *record, const csm_error *module_error)
{
    // Codes in the CSM_MODULE range get their text from the catalogue, and the module's own text
    // is dropped. Other codes are wrapped: code becomes CSM_MODULE_ERROR and third keeps the
    // module's number.
    const int32_t code = module_error->code;
    if (code >= CSM_MODULE_FIRST && code <= CSM_MODULE_LAST)
        return csm_set_error(record, code);
    record->code = CSM_MODULE_ERROR;
    record->third = code;
    record->second = module_error->second;
    // A module's text need not be terminated.
    const size_t length = strnlen(module_error->text, sizeof module_error->text - 1);
    std::memcpy(record->text, module_error->text, length);
    record->text[length] = '\0';
    return -1;
}

// Lists

csm_list *csm_list_create()
{
    return static_cast<csm_list *>(csm_alloc(sizeof(csm_list)));
}

int32_t csm_list_count(const csm_list *list)
{
    return list ? list->count : 0;
}

void csm_list_start(csm_list *list, csm_iterator *iterator, csm_direction direction)
{
    *iterator = {list, nullptr, direction, 0};
}

// The first call picks an end by direction, so the list is read here and not in csm_list_start.
// Once past the end, the iterator keeps returning null. A stored null object looks the same as the
// end.
void *csm_list_next(csm_iterator *iterator)
{
    const bool forward = iterator->direction == CSM_FORWARD;
    if (!iterator->started) {
        iterator->started = 1;
        iterator->current = forward ? iterator->list->first : iterator->list->last;
    } else if (iterator->current) {
        iterator->current = forward ? iterator->current->next : iterator->current->previous;
    }
    return iterator->current ? iterator->current->object : nullptr;
}

// The position is kept: in A, B, C, a flip after B makes the next call return A. A flip after the
// end does not restart the walk.
void csm_list_flip(csm_iterator *iterator)
{
    iterator->direction = iterator->direction == CSM_FORWARD ? CSM_BACKWARD : CSM_FORWARD;
}

// The list stores the pointer itself. On failure the list is unchanged and the object stays with
// the caller.
int csm_list_append(csm_list *list, void *object)
{
    csm_node *node = static_cast<csm_node *>(csm_alloc(sizeof(csm_node)));
    if (!node)
        return -1;
    node->object = object;
    node->previous = list->last;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
    return 0;
}

void *csm_list_find(csm_list *list, csm_compare_fn compare, const void *key)
{
    for (csm_node *node = list->first; node; node = node->next)
        if (compare(node->object, key) == 0)
            return node->object;
    return nullptr;
}

// Despite its name, keep returns 0 for an object to remove, and a null keep matches everything.
// With a null destroy the objects go to csm_free, so a list that merely refers to objects needs a
// destroy that does nothing.
int32_t csm_list_remove(csm_list *list, csm_compare_fn keep, const void *key, bool all,
                        csm_destroy_fn destroy)
{
    int32_t removed = 0;
    for (csm_node *node = list->first; node;) {
        csm_node *next = node->next;
        if (!keep || keep(node->object, key) == 0) {
            (node->previous ? node->previous->next : list->first) = node->next;
            (node->next ? node->next->previous : list->last) = node->previous;
            --list->count;
            ++removed;
            // The node is already unlinked and the count lowered when destroy runs, so destroy
            // sees a consistent list.
            if (destroy)
                destroy(node->object);
            else
                csm_free(node->object);
            csm_free(node);
            if (!all)
                break;
        }
        node = next;
    }
    return removed;
}

void csm_list_clear(csm_list *list, csm_destroy_fn destroy)
{
    if (list)
        csm_list_remove(list, nullptr, nullptr, true, destroy);
}

void csm_list_free(csm_list *list, csm_destroy_fn destroy)
{
    csm_list_clear(list, destroy);
    csm_free(list);
}

void csm_list_for_each(csm_list *list, csm_visit_fn visit, void *argument)
{
    for (csm_node *node = list->first; node;) {
        csm_node *next = node->next; // the callback may not remove, but need not be trusted
        visit(node->object, argument);
        node = next;
    }
}

// Stacks

int32_t csm_stack_push(csm_stack *stack, void *object)
{
    csm_element *element = static_cast<csm_element *>(csm_alloc(sizeof(csm_element)));
    if (!element)
        return -1;
    *element = {stack->top, object};
    stack->top = element;
    // Returns the new depth, 1 for the first push, so success is always positive and distinct from
    // -1.
    return ++stack->depth;
}

// Frees the element but not the object, which passes to the caller. Null means an empty stack or a
// stored null; depth tells them apart.
void *csm_stack_pop(csm_stack *stack)
{
    csm_element *element = stack->top;
    if (!element)
        return nullptr;
    void *object = element->object;
    stack->top = element->below;
    --stack->depth;
    csm_free(element);
    return object;
}

void *csm_stack_peek(const csm_stack *stack)
{
    return stack->top ? stack->top->object : nullptr;
}

// Critical sections

struct csm_section {
    thr_mutex mutex;
};

csm_section *csm_section_create()
{
    csm_section *section = static_cast<csm_section *>(csm_alloc(sizeof(csm_section)));
    // A section without a working mutex is never handed out; the caller sees null for either
    // failure.
    if (section && thr_mutex_create(&section->mutex, "csm_section", 0) != 0) {
        csm_free(section);
        return nullptr;
    }
    return section;
}

int csm_section_delete(csm_section *section)
{
    if (!section)
        return -1;
    // The mutex handle lives inside the block, so it must be destroyed before the block is freed.
    thr_mutex_destroy(section->mutex);
    csm_free(section);
    return 0;
}

int csm_section_enter(csm_section *section)
{
    return section ? thr_mutex_lock(section->mutex) : -1;
}

int csm_section_leave(csm_section *section)
{
    return section ? thr_mutex_unlock(section->mutex) : -1;
}
