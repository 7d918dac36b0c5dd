/*
 * morva.h - the gateway library's public interface.
 *
 * A client opens the process-wide environment once, creates a connection to
 * the router from a URL, creates listeners and publishers bound to that
 * connection, and pumps the connection with mv_conn_process().  Every client
 * callback runs on the thread that pumps (or that opens or closes the
 * listener); the library starts no threads of its own.
 *
 * Every function that reports a status returns a 32-bit result code:
 * MV_ERR_OK (0), one of the library's own MV_ERR_* codes, or a code of the
 * messaging platform passed through unchanged.  mv_err_getstr() gives the
 * text of any code.  No function lets an exception escape.
 *
 * Functions that return text take the caller's buffer and a pointer to its
 * size in bytes.  A null buffer counts as size 0 (a size query); on
 * MV_ERR_BUFFERTOOSMALL the size receives the bytes needed, terminator
 * included.
 *
 * The header compiles as C99 and as C++.  C clients see opaque handles; C++
 * clients see the abstract handle classes and may derive from them (a logger
 * of their own, for example).
 */
#ifndef MORVA_H
#define MORVA_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "morva_version.h"

#if defined(_WIN32)
#  define MV_API
#elif defined(__GNUC__)
#  define MV_API __attribute__((visibility("default")))
#else
#  define MV_API
#endif

#if defined(__GNUC__)
#  define MV_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#  define MV_ALIGN8 __attribute__((aligned(8)))
#else
#  define MV_PRINTF(fmt, first)
#  define MV_ALIGN8
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */

/** Success. */
#define MV_ERR_OK              0x00000u
/** A platform call or an internal step failed (also: out of memory). */
#define MV_ERR_INTERNAL        0x20000u
/** A null or malformed argument, or a handle or name that is not registered. */
#define MV_ERR_INVALIDARGUMENT 0x20001u
/** A URL scheme or type text that is not supported, or an operation the object does not offer. */
#define MV_ERR_UNSUPPORTED     0x20002u
/** Nothing arrived within the time-out. */
#define MV_ERR_TIMEOUT         0x20003u
/** The logger is still referenced after a release. */
#define MV_ERR_MORE            0x20004u
/** The environment or the object is in the wrong state. */
#define MV_ERR_INCORRECTSTATE  0x20005u
/** An object name or logger category is already in use. */
#define MV_ERR_DUPLICATEID     0x20006u
/** The caller's buffer is too small; the needed size was written back. */
#define MV_ERR_BUFFERTOOSMALL  0x20007u
/** A value does not fit. */
#define MV_ERR_OVERFLOW        0x20008u
/** Reserved; never produced by the library. */
#define MV_ERR_UNDERFLOW       0x20009u

/* ------------------------------------------------------------------------ */
/* Object states (getstate)                                                 */
/* ------------------------------------------------------------------------ */

/** Created or closed; may be opened. */
#define MV_STATE_CLOSED  0u
/** Failed; must be closed before it can be opened again. */
#define MV_STATE_ERROR   1u
/** Opening has started and is not complete. */
#define MV_STATE_OPENING 2u
/** Open and working. */
#define MV_STATE_ACTIVE  3u

/* ------------------------------------------------------------------------ */
/* Log levels                                                               */
/* ------------------------------------------------------------------------ */

#define MV_LOG_TRACE  0
#define MV_LOG_DEBUG  1
#define MV_LOG_INFO   2
#define MV_LOG_NOTICE 3
#define MV_LOG_WARN   4
#define MV_LOG_ERROR  5
#define MV_LOG_CRIT   6

/* ------------------------------------------------------------------------ */
/* Message types (the `type` field of every message record)                 */
/* ------------------------------------------------------------------------ */

/** A listener or its stream opened; head only. */
#define MV_MSG_OPEN              0x100u
/** A listener closed; head only, or 4 data bytes: the close reason (uint32). */
#define MV_MSG_CLOSE             0x101u
/** Messaging data (mv_msg_data_t): a record to send, a reply, a status message. */
#define MV_MSG_DATA              0x110u
/** A replicated record (mv_msg_repldata_t). */
#define MV_MSG_REPLDATA          0x120u
/** A transaction of the stream begins; head only. */
#define MV_MSG_TN_BEGIN          0x200u
/** A transaction of the stream is complete; head only. */
#define MV_MSG_TN_COMMIT         0x210u
/** The reply time-out of a posted message passed (mv_msg_data_t, user_id set). */
#define MV_MSG_MQ_TIMEOUT        0x1001u
/** The stream's life number changed; 4 data bytes: the new life number (uint32). */
#define MV_MSG_REPL_LIFENUM      0x1110u
/** Deleted records were cleared; 16 data bytes: table index (uint32) at 0, revision (int64) at 8. */
#define MV_MSG_REPL_CLEARDELETED 0x1111u
/** The stream caught up and is online; head only. */
#define MV_MSG_REPL_ONLINE       0x1112u
/** Resume state text handed out at close; data: the zero-ended text. */
#define MV_MSG_REPL_STATE        0x1115u

/* ------------------------------------------------------------------------ */
/* Keys, flags and message ids                                              */
/* ------------------------------------------------------------------------ */

/** mv_pub_msgnew key kinds: the key points to a uint32 index, a uint32 id, or is a name text. */
#define MV_KEY_INDEX 0u
#define MV_KEY_ID    1u
#define MV_KEY_NAME  2u

/** mv_pub_post flag: expect a reply (delivered to the publisher's reply listeners). */
#define MV_POST_WANT_REPLY 0x1u

/** msg_id of the system listener's status messages. */
#define MV_SYSMSG_ROUTER_UP   1u /* data: the node name, zero-ended, 51 bytes */
#define MV_SYSMSG_ROUTER_DOWN 2u /* data: uint32 0x10000 */
#define MV_SYSMSG_CONN_OPENED 3u /* data: uint32 2 */
#define MV_SYSMSG_CONN_CLOSED 4u /* data: uint32 1 */

/** msg_id of a system publisher's message that logs in; any other id logs out. */
#define MV_SYSPOST_LOGIN  1u
#define MV_SYSPOST_LOGOUT 2u

/** Null indicator bytes of a replicated record (mv_msg_repldata_t.nulls). */
#define MV_NULL_VALUE     0u
#define MV_NULL_NULL      1u
#define MV_NULL_UNDEFINED 2u

/** Bits of mv_scheme_desc_t.features. */
#define MV_FEATURE_BASE      0xA02u /* always set */
#define MV_FEATURE_MSGID     0x001u /* at least one message has an id */
#define MV_FEATURE_INDEXES   0x008u /* at least one message has an index */
#define MV_FEATURE_USERSTAMP 0x010u /* at least one message names a user-stamp field */

/* ------------------------------------------------------------------------ */
/* Message records                                                          */
/* ------------------------------------------------------------------------ */

/** Head shared by every message record. */
typedef struct mv_msg_t {
    uint32_t type;       /* MV_MSG_* */
    size_t data_size;    /* length of the data block in bytes */
    void *data;          /* data block, null when data_size is 0 */
} mv_msg_t;

/** MV_MSG_DATA and MV_MSG_MQ_TIMEOUT. */
typedef struct mv_msg_data_t {
    uint32_t type;
    size_t data_size;
    void *data;          /* the message's data laid out by its scheme, or a raw body */
    size_t msg_index;    /* index in the publisher's scheme; all ones when unknown */
    uint32_t msg_id;     /* the message's id in the scheme */
    const char *msg_name;/* the message's name in the scheme, or null */
    uint32_t user_id;    /* caller's tag, returned with the reply or time-out */
    const char *addr;    /* address of the sender or receiver, or null */
    uintptr_t reserved;  /* always zero */
} mv_msg_data_t;

/** MV_MSG_REPLDATA. */
typedef struct mv_msg_repldata_t {
    uint32_t type;
    size_t data_size;    /* record size of the table */
    void *data;          /* the record laid out by the table's scheme */
    size_t msg_index;    /* index of the table in the stream's scheme */
    uint32_t msg_id;     /* always 0 */
    const char *msg_name;/* the table's name */
    int64_t rev MV_ALIGN8;/* revision of the record */
    uint32_t num_nulls;  /* number of bytes in nulls (the table's field count) */
    const uint8_t *nulls;/* one MV_NULL_* byte per field in scheme order, or null */
} mv_msg_repldata_t;

/* ------------------------------------------------------------------------ */
/* Scheme descriptors                                                       */
/*                                                                          */
/* One tree that owns every record, text and block in it.  Lists are linked */
/* through `next` and keep the scheme's order.                              */
/* ------------------------------------------------------------------------ */

typedef struct mv_field_desc_t {
    struct mv_field_desc_t *next;
    uint32_t reserved0;
    const char *name;     /* field name (at most 63 characters) */
    const char *desc;     /* description or null */
    const char *type;     /* type text: "i4", "u8", "c20", "d16.5", "t", "f", ... */
    uint32_t size;        /* size of the value in bytes */
    uint32_t offset;      /* byte offset of the value in the data block */
    const void *def_value;/* points into the message's defaults at offset, or null */
    uint32_t reserved1;
    uint32_t reserved2;
} mv_field_desc_t;

typedef struct mv_indexfield_desc_t {
    struct mv_indexfield_desc_t *next;
    const mv_field_desc_t *field; /* the field of the same message */
    uint32_t sort;                /* 0 ascending, 1 descending */
} mv_indexfield_desc_t;

typedef struct mv_index_desc_t {
    struct mv_index_desc_t *next;
    uint32_t num_fields;
    mv_indexfield_desc_t *fields;
    const char *name;
    const char *desc;     /* description or null */
    const char *hints;    /* "unique" or null */
} mv_index_desc_t;

typedef struct mv_message_desc_t {
    struct mv_message_desc_t *next;
    uint32_t size;        /* size of the data block: end of the last field */
    uint32_t num_fields;
    mv_field_desc_t *fields;
    int32_t id;           /* message id, 0 when none */
    const char *name;     /* table or message name (at most 63 characters) */
    const char *desc;     /* description or null */
    const char *hints;    /* "userstamp=..;recstamp=..;request=..;reply=.." items, or null */
    uint32_t num_indices;
    mv_index_desc_t *indices;
    const void *defaults; /* `size` bytes: zero, with default values in binary form */
} mv_message_desc_t;

typedef struct mv_scheme_desc_t {
    uint32_t kind;        /* always 1 */
    uint32_t features;    /* MV_FEATURE_* bits */
    uint32_t num_messages;
    mv_message_desc_t *messages;
} mv_scheme_desc_t;

/* ------------------------------------------------------------------------ */
/* Handles                                                                  */
/* ------------------------------------------------------------------------ */

#ifdef __cplusplus

struct mv_conn_t;
struct mv_listener_t;
struct mv_publisher_t;
struct mv_logger_t;

#else

typedef struct mv_conn_t mv_conn_t;
typedef struct mv_listener_t mv_listener_t;
typedef struct mv_publisher_t mv_publisher_t;
typedef struct mv_logger_t mv_logger_t;

#endif

/**
 * Listener callback: runs on the thread that pumps the connection (or opens
 * or closes the listener).  `conn` is null for a listener without one.  The
 * record and its data belong to the listener and live only during the call;
 * read it as the longer record that its `type` names.  Return 0 when handled;
 * any other value is logged, and for a replicated record it keeps the
 * record's revision from being remembered as delivered.
 */
typedef uint32_t (*mv_callback_t)(struct mv_conn_t *conn, struct mv_listener_t *listener,
                                  const mv_msg_t *msg, void *user_data);

/**
 * Configuration browse callback.  A non-zero answer stops a wildcard browse.
 */
typedef uint32_t (*mv_config_callback_t)(const char *pattern, const char *key,
                                         const char *value, void *user_data);

#ifdef __cplusplus

/** Connection handle: the library's connection classes derive from it. */
struct mv_conn_t {
    virtual ~mv_conn_t() {}
    virtual uint32_t init(const char *url) = 0;
    virtual uint32_t done() = 0;
    virtual uint32_t open(const char *settings) = 0;
    virtual uint32_t close() = 0;
    virtual uint32_t getstate(uint32_t *state) = 0;
    virtual uint32_t process(uint32_t timeout_ms) = 0;

    uint32_t state = MV_STATE_CLOSED; /* stored state, kept by the connection */
    uint32_t kind = 0;                /* 1 "w6tcp", 2 "w6lrpcq"; set by the factory */
};

/** Listener handle. */
struct mv_listener_t {
    virtual ~mv_listener_t() {}
    virtual uint32_t init(mv_conn_t *conn, const char *url, mv_callback_t cb, void *user_data) = 0;
    virtual uint32_t done() = 0;
    virtual uint32_t open(const char *settings) = 0;
    virtual uint32_t close() = 0;
    virtual uint32_t getstate(uint32_t *state) = 0;
    virtual uint32_t getscheme(const mv_scheme_desc_t **scheme) = 0;
    virtual uint32_t setcallback(mv_callback_t, void *) { return MV_ERR_UNSUPPORTED; }
    virtual uint32_t getconn(mv_conn_t **conn) = 0;
    virtual uint32_t msgcopy(const mv_msg_t *, mv_msg_t **) { return MV_ERR_UNSUPPORTED; }
    virtual uint32_t freemsgcopy(mv_msg_t *) { return MV_ERR_UNSUPPORTED; }
};

/** Publisher handle. */
struct mv_publisher_t {
    virtual ~mv_publisher_t() {}
    virtual uint32_t init(mv_conn_t *conn, const char *url) = 0;
    virtual uint32_t done() = 0;
    virtual uint32_t open(const char *settings) = 0;
    virtual uint32_t close() = 0;
    virtual uint32_t getstate(uint32_t *state) = 0;
    virtual uint32_t getscheme(const mv_scheme_desc_t **scheme) = 0;
    virtual uint32_t msgalloc(uint32_t type, size_t size, mv_msg_data_t **msg) = 0;
    virtual uint32_t msgnew(uint32_t key_kind, const void *key, mv_msg_data_t **msg) = 0;
    virtual uint32_t msgfree(mv_msg_data_t *msg) = 0;
    virtual uint32_t post(mv_msg_data_t *msg, uint32_t flags) = 0;
    virtual uint32_t getconn(mv_conn_t **conn) = 0;
};

/**
 * Logger handle.  A client logger (see mv_logger_setuserlogger) implements
 * all fifteen operations; each pair takes a format with its arguments, then
 * a format with an argument list.  The level operations return a result code.
 */
struct mv_logger_t {
    virtual ~mv_logger_t() {}
    virtual uint32_t trace(const char *fmt, ...) = 0;
    virtual uint32_t traceV(const char *fmt, va_list args) = 0;
    virtual uint32_t debug(const char *fmt, ...) = 0;
    virtual uint32_t debugV(const char *fmt, va_list args) = 0;
    virtual uint32_t info(const char *fmt, ...) = 0;
    virtual uint32_t infoV(const char *fmt, va_list args) = 0;
    virtual uint32_t notice(const char *fmt, ...) = 0;
    virtual uint32_t noticeV(const char *fmt, va_list args) = 0;
    virtual uint32_t warn(const char *fmt, ...) = 0;
    virtual uint32_t warnV(const char *fmt, va_list args) = 0;
    virtual uint32_t error(const char *fmt, ...) = 0;
    virtual uint32_t errorV(const char *fmt, va_list args) = 0;
    virtual uint32_t crit(const char *fmt, ...) = 0;
    virtual uint32_t critV(const char *fmt, va_list args) = 0;
    /** Whether the logger's sink could be opened. */
    virtual bool isValid() = 0;
};

extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Environment                                                              */
/* ------------------------------------------------------------------------ */

/**
 * Opens the process-wide environment from a settings string
 * ("ini=app.ini;subsystems=mq,replclient;log=std;platform=cpp"; null counts
 * as empty).  Keys: `ini` (platform ini file), `subsystems` (starts the
 * messaging part when it contains "mq", the replication client when it
 * contains "replclient"; default both), `log` ("std", or "w6:<log name>",
 * the default "w6:w6syslog"), `platform` ("cpp", "net", "java").
 * Returns MV_ERR_INCORRECTSTATE when an environment is open,
 * MV_ERR_INVALIDARGUMENT for a faulty settings string, MV_ERR_INTERNAL when
 * a platform part does not start.  Call it while no other library call runs.
 */
MV_API uint32_t mv_env_open(const char *settings);

/**
 * Closes the environment: stops the platform parts and drops the registry.
 * Objects the client left alive are not destroyed.  Always MV_ERR_OK.
 */
MV_API uint32_t mv_env_close(void);

/* ------------------------------------------------------------------------ */
/* Connections                                                              */
/* ------------------------------------------------------------------------ */

/**
 * Creates, initialises and registers a connection from a URL such as
 * "w6tcp://127.0.0.1:4001;app_name=test" (keys: app_name (required), name,
 * local_pass, timeout, local_timeout).  The connection starts closed.
 * MV_ERR_UNSUPPORTED for another URL scheme, MV_ERR_DUPLICATEID when the
 * `name` is taken.  On failure *conn does not refer to a live object.
 */
MV_API uint32_t mv_conn_new(const char *url, mv_conn_t **conn);

/** Runs the connection's done, then unregisters and deletes it; a failing done is returned and the object stays alive. */
MV_API uint32_t mv_conn_destroy(mv_conn_t *conn);

/** Starts connecting; `settings` (may be null) are appended to the connect string. */
MV_API uint32_t mv_conn_open(mv_conn_t *conn, const char *settings);

/** Disconnects; accepted in every state. */
MV_API uint32_t mv_conn_close(mv_conn_t *conn);

/** Writes the connection's MV_STATE_*; may run the state listeners of the connection. */
MV_API uint32_t mv_conn_getstate(mv_conn_t *conn, uint32_t *state);

/**
 * Waits up to `timeout_ms` for one message and hands it to the connection's
 * listeners; their callbacks run inside this call.  MV_ERR_TIMEOUT when
 * nothing came.  `reserved` must be 0.
 */
MV_API uint32_t mv_conn_process(mv_conn_t *conn, uint32_t timeout_ms, uint32_t reserved);

/** Finds a registered connection by name; MV_ERR_INVALIDARGUMENT (and null) when none. */
MV_API uint32_t mv_conn_get(const char *name, mv_conn_t **conn);

/** Writes the object's own name (from the URL key `name`, else empty), valid while it lives. */
MV_API uint32_t mv_conn_getname(mv_conn_t *conn, const char **name);

/* ------------------------------------------------------------------------ */
/* Listeners                                                                */
/* ------------------------------------------------------------------------ */

/**
 * Creates, initialises and registers a listener: "w6repl://<stream>",
 * "w6ordbook://<stream>;snapshot=<stream>", "w6mqreply://;ref=<publisher>",
 * "w6sys://".  `conn` may be null when the URL names one with `conn_ref`;
 * `user_data` may be null.  The callback runs on the pumping thread.
 */
MV_API uint32_t mv_lsn_new(mv_conn_t *conn, const char *url, mv_callback_t callback,
                           void *user_data, mv_listener_t **listener);

/** As mv_conn_destroy. */
MV_API uint32_t mv_lsn_destroy(mv_listener_t *listener);

/** Opens the listener with a settings string (may be null), e.g. "mode=online;replstate=...". */
MV_API uint32_t mv_lsn_open(mv_listener_t *listener, const char *settings);

/** Closes the listener; a replication listener first delivers MV_MSG_REPL_STATE, then MV_MSG_CLOSE. */
MV_API uint32_t mv_lsn_close(mv_listener_t *listener);

/** Writes the listener's MV_STATE_*. */
MV_API uint32_t mv_lsn_getstate(mv_listener_t *listener, uint32_t *state);

/**
 * Writes the listener's scheme descriptor (null before its stream reported
 * one).  It belongs to the listener and stays valid until the listener's
 * scheme changes (the next MV_MSG_OPEN), it closes or it is destroyed.
 */
MV_API uint32_t mv_lsn_getscheme(mv_listener_t *listener, const mv_scheme_desc_t **scheme);

/** Replaces callback and user data; only the system listener supports it. */
MV_API uint32_t mv_lsn_setcallback(mv_listener_t *listener, mv_callback_t callback, void *user_data);

/** Writes the connection the listener was created with (null when none). */
MV_API uint32_t mv_lsn_getconn(mv_listener_t *listener, mv_conn_t **conn);

/** Not supported by any listener: MV_ERR_UNSUPPORTED. */
MV_API uint32_t mv_lsn_msgcopy(mv_listener_t *listener, const mv_msg_t *msg, mv_msg_t **copy);

/** Not supported by any listener: MV_ERR_UNSUPPORTED. */
MV_API uint32_t mv_lsn_freemsgcopy(mv_listener_t *listener, mv_msg_t *copy);

/** Finds a registered listener by name; MV_ERR_INVALIDARGUMENT (and null) when none. */
MV_API uint32_t mv_lsn_get(const char *name, mv_listener_t **listener);

/** As mv_conn_getname. */
MV_API uint32_t mv_lsn_getname(mv_listener_t *listener, const char **name);

/* ------------------------------------------------------------------------ */
/* Publishers                                                               */
/* ------------------------------------------------------------------------ */

/**
 * Creates, initialises and registers a publisher: "w6mq://<service>" (keys:
 * name, scheme, timeout, category, format) or "w6sys://".  `conn` may be
 * null when the URL names one with `conn_ref`.
 */
MV_API uint32_t mv_pub_new(mv_conn_t *conn, const char *url, mv_publisher_t **publisher);

/** As mv_conn_destroy; a handle the registry does not know gives MV_ERR_INVALIDARGUMENT. */
MV_API uint32_t mv_pub_destroy(mv_publisher_t *publisher);

/** Opens the publisher: fetches the service's scheme and resolves its address. */
MV_API uint32_t mv_pub_open(mv_publisher_t *publisher, const char *settings);

/** Closes the publisher; its reply listeners are told first. */
MV_API uint32_t mv_pub_close(mv_publisher_t *publisher);

/** Writes the publisher's MV_STATE_*. */
MV_API uint32_t mv_pub_getstate(mv_publisher_t *publisher, uint32_t *state);

/** Writes the service's scheme descriptor (null without one); valid until the publisher closes. */
MV_API uint32_t mv_pub_getscheme(mv_publisher_t *publisher, const mv_scheme_desc_t **scheme);

/**
 * Allocates a zeroed MV_MSG_DATA record with `size` data bytes.  The record
 * is the client's until mv_pub_msgfree.
 */
MV_API uint32_t mv_pub_msgalloc(mv_publisher_t *publisher, uint32_t type, size_t size,
                                mv_msg_data_t **msg);

/**
 * Allocates a record for a message of the scheme, found by MV_KEY_INDEX or
 * MV_KEY_ID (key points to a uint32) or MV_KEY_NAME (key is the name text),
 * filled with the message's default values.  Freed with mv_pub_msgfree.
 */
MV_API uint32_t mv_pub_msgnew(mv_publisher_t *publisher, uint32_t key_kind, const void *key,
                              mv_msg_data_t **msg);

/** Frees a record from mv_pub_msgalloc or mv_pub_msgnew. */
MV_API uint32_t mv_pub_msgfree(mv_publisher_t *publisher, mv_msg_data_t *msg);

/**
 * Posts the record to the service; with MV_POST_WANT_REPLY the reply (or
 * MV_MSG_MQ_TIMEOUT) reaches the publisher's reply listeners inside a later
 * mv_conn_process.  The record stays the client's.
 */
MV_API uint32_t mv_pub_post(mv_publisher_t *publisher, mv_msg_data_t *msg, uint32_t flags);

/** Writes the connection the publisher was created with (null when none). */
MV_API uint32_t mv_pub_getconn(mv_publisher_t *publisher, mv_conn_t **conn);

/** Finds a registered publisher by name; MV_ERR_INVALIDARGUMENT (and null) when none. */
MV_API uint32_t mv_pub_get(const char *name, mv_publisher_t **publisher);

/** As mv_conn_getname. */
MV_API uint32_t mv_pub_getname(mv_publisher_t *publisher, const char **name);

/* ------------------------------------------------------------------------ */
/* Scheme descriptors                                                       */
/* ------------------------------------------------------------------------ */

/**
 * Builds a descriptor from a scheme URL ("|FILE|<path>|<scheme name>" or
 * "|MQ|<repository>|<name>").  The client owns it until mv_scheme_destroy.
 * MV_ERR_INVALIDARGUMENT when the platform cannot make the scheme,
 * MV_ERR_INTERNAL when the descriptor cannot be built.
 */
MV_API uint32_t mv_scheme_new(const char *url, mv_scheme_desc_t **scheme);

/** Releases a descriptor that mv_scheme_new returned. */
MV_API uint32_t mv_scheme_destroy(mv_scheme_desc_t *scheme);

/* ------------------------------------------------------------------------ */
/* Configuration                                                            */
/*                                                                          */
/* Keys are "<ini section>.<key>".  Values may refer to other keys with     */
/* "${key}"; browsing expands such references, get does not.  A reference   */
/* to a missing key stays as written.  A reference that would expand a key  */
/* inside its own expansion (a cycle, direct or through other keys) stays   */
/* as written too, so expansion always ends.                                */
/* ------------------------------------------------------------------------ */

/** Loads an ini file into the store: "w6ini://;file=<path>". */
MV_API uint32_t mv_configure(const char *url);

/** Copies the raw value of `key`; MV_ERR_INVALIDARGUMENT when it is missing. */
MV_API uint32_t mv_config_get(const char *key, char *buffer, uint32_t *size);

/** As mv_config_get, with `def` (may be null) for a missing key. */
MV_API uint32_t mv_config_getdefault(const char *key, char *buffer, uint32_t *size, const char *def);

/** Stores a value, replacing any earlier one; `flags` are not used. */
MV_API uint32_t mv_config_put(const char *key, const char *value, uint32_t flags);

/**
 * Calls `callback` for one key ("sec.key"), for every key with a prefix
 * ("sec.*"), or for the direct keys of a section ("sec.*.").
 */
MV_API uint32_t mv_config_browse(const char *pattern, mv_config_callback_t callback, void *user_data);

/** As mv_config_browse; `def` serves a single key that is missing. */
MV_API uint32_t mv_config_browsedefault(const char *pattern, mv_config_callback_t callback,
                                        void *user_data, const char *def);

/* ------------------------------------------------------------------------ */
/* Logging                                                                  */
/* ------------------------------------------------------------------------ */

/** Log through the user logger (category "morva.user" unless the client set its own). */
MV_API uint32_t mv_log_debug(const char *format, ...) MV_PRINTF(1, 2);
MV_API uint32_t mv_log_info(const char *format, ...) MV_PRINTF(1, 2);
MV_API uint32_t mv_log_error(const char *format, ...) MV_PRINTF(1, 2);

/** As above; the text is written as it is, never read as a format. */
MV_API uint32_t mv_log_debugstr(const char *text);
MV_API uint32_t mv_log_infostr(const char *text);
MV_API uint32_t mv_log_errorstr(const char *text);

/** Takes a counted reference to the logger of a category, making it on first use. */
MV_API uint32_t mv_logger_get(const char *category, mv_logger_t **logger);

/** Releases one reference; the last one deletes the logger. */
MV_API uint32_t mv_logger_destroy(mv_logger_t *logger);

/**
 * Makes `logger` (may be null; need not be registered) the target of
 * mv_log_*.  The environment deletes the current user logger when it closes.
 */
MV_API uint32_t mv_logger_setuserlogger(mv_logger_t *logger);

/** Logs at a level MV_LOG_TRACE..MV_LOG_CRIT; needs no environment. */
MV_API uint32_t mv_logger_msg(mv_logger_t *logger, int32_t level, const char *format, ...) MV_PRINTF(3, 4);
MV_API uint32_t mv_logger_msg_va(mv_logger_t *logger, int32_t level, const char *format, va_list args);

/* ------------------------------------------------------------------------ */
/* Messages and values (no environment needed)                              */
/* ------------------------------------------------------------------------ */

/**
 * Writes a human-readable dump of any message record: a head line and, for
 * records with data, its fields laid out by `scheme` (may be null) or a
 * hexadecimal dump.
 */
MV_API uint32_t mv_msg_dump(const mv_msg_t *msg, const mv_scheme_desc_t *scheme,
                            char *buffer, uint32_t *size);

/**
 * Writes the text form of the value at `value` of type `type` ("i4", "u8",
 * "f", "c20", "t", "d16.5", ...).  MV_ERR_UNSUPPORTED for a type without a
 * text form.  Allocates nothing.
 */
MV_API uint32_t mv_getstr(const char *type, const void *value, char *buffer, uint32_t *size);

/**
 * Reads a decimal value as mantissa and scale (value = mantissa * 10^-scale).
 * MV_ERR_OVERFLOW when the value does not fit a signed 64-bit mantissa.
 */
MV_API uint32_t mv_bcd_get(const void *value, int64_t *mantissa, int8_t *scale);

/** Text of any result code; never null. */
MV_API const char *mv_err_getstr(uint32_t code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MORVA_H */
