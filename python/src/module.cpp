// morva._core: the extension module under the package morva.  The Python
// layer (morva/*.py) gives the public API; this module holds what must be
// fast or must talk to the library.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <morva.h>

#include "environment_use.h"
#include "library_error.h"
#include "poster.h"
#include "record_queue.h"
#include "session.h"
#include "table_reader.h"
#include "value_objects.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace morva::python {
namespace {

// Takes the table as well as the field, because the default values are kept as one record per
// table.
py::dict fieldObject(const FieldLayout &field, const TableLayout &table)
{
    py::dict item("name"_a = field.name, "type"_a = field.type, "size"_a = field.size, "offset"_a = field.offset,
                  "desc"_a = field.desc);
    // Both tests are needed: hasDefault comes from the field's descriptor, the bytes from the
    // message's. valueObject() gets the whole default record, not a slice, as the field's offset
    // counts from the record's start. A field without a default has None.
    item["default"] = field.hasDefault && !table.defaults.empty()
                          ? valueObject(field, table.defaults.data(), table.defaults.size())
                          : py::none();
    return item;
}

// Each index field becomes a (name, descending) tuple, in the order of the index.
py::dict indexObject(const IndexLayout &index)
{
    py::list fields;
    for (const IndexFieldLayout &field : index.fields)
        fields.append(py::make_tuple(field.field, field.descending));
    return py::dict("name"_a = index.name, "hints"_a = index.hints, "fields"_a = fields);
}

// The layout as plain dicts and lists; the Python layer makes its objects.
py::object layoutObject(const SharedLayout &layout)
{
    // layoutOf() gives null for a null descriptor, and that arrives in Python as None. For a
    // Poster this cannot happen, since its constructor refuses a service without a scheme.
    if (layout == nullptr)
        return py::none();
    // The lists and dicts are built anew on each call, so Python code may change them without
    // touching the shared layout.
    py::list tables;
    for (const TableLayout &table : layout->tables) {
        py::list fields;
        for (const FieldLayout &field : table.fields)
            fields.append(fieldObject(field, table));
        py::list indexes;
        for (const IndexLayout &index : table.indexes)
            indexes.append(indexObject(index));
        tables.append(py::dict("name"_a = table.name, "id"_a = table.id, "size"_a = table.size,
                               "desc"_a = table.desc, "hints"_a = table.hints, "fields"_a = fields,
                               "indexes"_a = indexes));
    }
    return py::dict("features"_a = layout->features, "tables"_a = tables);
}

// pybind11 calls this for exceptions that leave bound functions. One that is not a LibraryError
// passes out of the rethrow uncaught, and pybind11 then offers it to the next translator.
void translateFailures(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const LibraryError &error) {
        // The class is chosen in Python, so only the kind's name, the code and the text cross
        // over. The names must therefore agree with what raised_error expects.
        py::object raised = py::module_::import("morva._errors")
                                .attr("raised_error")(kindName(error.kind()), error.code(), error.what());
        // The result is a finished exception object, so its own type is passed beside it.
        // PyErr_SetObject takes its own references, and `raised` may go at the end of the block.
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(raised.ptr())), raised.ptr());
    }
}

} // namespace
} // namespace morva::python

// The name has to match the extension's file name, because Python looks for an init function named
// after it.
PYBIND11_MODULE(_core, m)
{
    using namespace morva::python;
    m.doc() = "The library side of the morva package; use the classes of `morva` instead.";
    py::register_exception_translator(&translateFailures);

    // The shared_ptr holder lets read_tables, RecordQueue and Poster take a share in the same
    // Session that Python holds.
    py::class_<Session, std::shared_ptr<Session>>(m, "Session", "A router connection of the library.")
        .def(py::init<const std::string &, const std::string &, uint32_t>(), "url"_a, "environment"_a,
             "connect_timeout_ms"_a)
        .def("close", &Session::close, "Destroys the listeners and publishers, then the connection.")
        .def_property_readonly("is_open", &Session::isOpen);

    m.def(
        "read_tables",
        [](std::shared_ptr<Session> session, const std::string &url, const std::string &what,
           const std::string &settings, uint32_t idleTimeoutMs) {
            // The reader lives for this one call, so nothing of it is left when the columns are
            // returned or an exception passes.
            TableReader reader(std::move(session), url, what);
            return reader.read(settings, idleTimeoutMs);
        },
        "session"_a, "url"_a, "what"_a, "settings"_a, "idle_timeout_ms"_a,
        "Reads the listener of `url` until online into columns: [{table, rows, columns}].");

    py::class_<RecordQueue>(m, "RecordQueue", "A stream read record by record.")
        .def(py::init<std::shared_ptr<Session>, const std::string &>(), "session"_a, "url"_a)
        .def("open", &RecordQueue::open, "settings"_a)
        .def("take", &RecordQueue::take, "most"_a, "timeout_ms"_a)
        .def("close", &RecordQueue::close)
        .def("release", &RecordQueue::release)
        .def_property_readonly("closed", &RecordQueue::closed)
        .def_property_readonly("state", &RecordQueue::state)
        .def("scheme", [](const RecordQueue &queue) { return layoutObject(queue.layout()); });

    // The Poster gives its own address to its reply listener, so it must stay where it was built;
    // pybind11 creates it on the heap and does not move it. `fields` arrives as a sequence of
    // (name, text) pairs, converted by pybind11/stl.h.
    py::class_<Poster>(m, "Poster", "A publisher of a service with its reply listener.")
        .def(py::init<std::shared_ptr<Session>, const std::string &, uint32_t>(), "session"_a, "service"_a,
             "timeout_ms"_a)
        .def("post", &Poster::post, "message"_a, "fields"_a, "want_reply"_a)
        .def("scheme", [](const Poster &poster) { return layoutObject(poster.layout()); });

    // Bound directly: pybind11 turns the returned C string into a str.
    m.def("error_text", &mv_err_getstr, "code"_a, "The library's text of a result code.");
    m.def("open_sessions", &Session::openCount, "Connections of the package that are open.");
    m.def("environment_users", &EnvironmentUse::users, "Users of the library's environment.");
}
