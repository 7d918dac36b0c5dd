/**
 * @file morva.h
 * @brief The gateway library's public interface.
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
 *
 * @par Null arguments
 * Unless a function says otherwise, a null handle, a null output pointer or
 * a null required text gives MV_ERR_INVALIDARGUMENT and changes nothing.
 * Settings texts that a function calls optional may be null (they count as
 * empty).
 *
 * @par Environment
 * Every function needs an open environment (mv_env_open) unless it says
 * "needs no environment"; without one it returns MV_ERR_INCORRECTSTATE.
 *
 * @par Threads
 * The library starts no threads that call the client; its platform part
 * receives on threads of its own and hands every message to the thread that
 * calls mv_conn_process().  A connection, with the listeners and publishers
 * bound to it, is one single-threaded unit: its functions are called from
 * one thread at a time, in practice the thread that pumps it, and every
 * client callback of the unit runs on that thread inside mv_conn_process(),
 * mv_conn_getstate(), mv_lsn_open() or mv_lsn_close().  A callback may post
 * messages and read states, but must not open, close or destroy listeners or
 * publishers of the same connection, nor close or destroy the connection.
 * Creating, destroying and finding objects and loggers is guarded by one
 * process-wide lock and may happen on several threads.  mv_env_open() and
 * mv_env_close() take no lock: call them while no other library call runs.
 * The configuration functions take no lock either: call them from one
 * thread at a time.
 *
 * @par Ownership
 * Records handed to a callback belong to the library and live only during
 * the call.  Descriptors from mv_lsn_getscheme() and mv_pub_getscheme()
 * belong to their object; those from mv_scheme_new() and records from
 * mv_pub_msgalloc() and mv_pub_msgnew() belong to the client until it
 * releases them with the matching function.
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
/** Marks a function the shared library exports. */
#  define MV_API
#endif

#if defined(__GNUC__)
#  define MV_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#  define MV_ALIGN8 __attribute__((aligned(8)))
#else
/** Lets the compiler check a printf-style format (argument `fmt`) against the arguments from `first`. */
#  define MV_PRINTF(fmt, first)
/** Aligns a record field on 8 bytes on every platform. */
#  define MV_ALIGN8
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */

/** @name Result codes
 * Returned by every function that reports a status; mv_err_getstr() gives
 * their texts.  Codes of the messaging platform are passed through unchanged.
 * @{
 */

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
/** @} */

/**
 * @par Errors by cause
 * What a client meets when the router cannot serve it, and where it reads
 * the cause.  A code below 0x20000 is the platform's, passed through so that
 * causes which share no library code stay apart; mv_err_getstr() gives its
 * words.  "Returned" means by mv_conn_open(), mv_lsn_open() or
 * mv_pub_open(); "close reason" means the 4 data bytes of MV_MSG_CLOSE.
 *
 * | cause | code | where |
 * |---|---|---|
 * | a setting or connect string that is wrong | MV_ERR_INVALIDARGUMENT | returned |
 * | the router cannot be reached: refused, no route, no answer within the connect time-out (a hung router) | 0x6002 | returned by mv_conn_open() |
 * | the router refused the login (user, password or token) | 0x6009 | returned by mv_conn_open() |
 * | the router accepts TLS links only | 0x600A | returned by mv_conn_open() |
 * | the router denied this user a subject the operation needs | 0x600B | returned, or close reason of a listener |
 * | no link to the router now | 0x6001 | returned |
 * | the router link was lost (the router died, hung or was cut off; told within 5 s, before it is back) | 0xA002 | close reason of every open replication and order-book listener |
 * | the stream's consumer was lost and could not be made again for 10 s | 0xA006 | close reason |
 * | no such stream, or a stream that is no datastream | 0xA001, 0x8001 | close reason |
 * | the stream (or the scheme repository) has no reachable leader, as during an election | 0xA007 | returned |
 * | the stream's scheme does not fit or does not read | 0xA003 or a 0x80nn scheme code | close reason |
 * | resume state of another store | 0xA004 | close reason |
 * | a request waited longer than its time-out | MV_ERR_TIMEOUT; MV_MSG_MQ_TIMEOUT with data 0x6006 | returned; reply listeners |
 * | nobody serves the service (told at once) | MV_MSG_MQ_TIMEOUT with data 0x6007 | reply listeners |
 * | a listener's own close, or a snapshot-only read that ended normally | close reason 0 | |
 */

/* ------------------------------------------------------------------------ */
/* Object states (getstate)                                                 */
/* ------------------------------------------------------------------------ */

/** @name Object states
 * What mv_conn_getstate(), mv_lsn_getstate() and mv_pub_getstate() write.
 * @{
 */

/** Created or closed; may be opened. */
#define MV_STATE_CLOSED  0u
/** Failed; must be closed before it can be opened again. */
#define MV_STATE_ERROR   1u
/** Opening has started and is not complete. */
#define MV_STATE_OPENING 2u
/** Open and working. */
#define MV_STATE_ACTIVE  3u
/** @} */

/* ------------------------------------------------------------------------ */
/* Log levels                                                               */
/* ------------------------------------------------------------------------ */

/** @name Log levels
 * The `level` of mv_logger_msg() and mv_logger_msg_va(), lowest first.
 * @{
 */
#define MV_LOG_TRACE  0 /**< Step by step detail. */
#define MV_LOG_DEBUG  1 /**< Detail for finding faults. */
#define MV_LOG_INFO   2 /**< What the objects do. */
#define MV_LOG_NOTICE 3 /**< Worth noticing, not wrong. */
#define MV_LOG_WARN   4 /**< Something may be wrong. */
#define MV_LOG_ERROR  5 /**< An operation failed. */
#define MV_LOG_CRIT   6 /**< The process can hardly go on. */
/** @} */

/* ------------------------------------------------------------------------ */
/* Message types (the `type` field of every message record)                 */
/* ------------------------------------------------------------------------ */

/** @name Message types
 * The `type` of every message record: it names the longer record to read.
 * @{
 */

/** A listener or its stream opened; head only.  The listener's scheme is available from here on. */
#define MV_MSG_OPEN              0x100u
/** A listener closed; 4 data bytes: the close reason (uint32): 0 for a normal end, else the cause (see "Errors by cause"). */
#define MV_MSG_CLOSE             0x101u
/** Messaging data (mv_msg_data_t): a record to send, a reply, a status message. */
#define MV_MSG_DATA              0x110u
/** A replicated record (mv_msg_repldata_t). */
#define MV_MSG_REPLDATA          0x120u
/** A transaction of the stream begins; head only. */
#define MV_MSG_TN_BEGIN          0x200u
/** A transaction of the stream is complete; head only. */
#define MV_MSG_TN_COMMIT         0x210u
/** No reply to a posted message (mv_msg_data_t, user_id set); 4 data bytes: 0x6006 when its time-out passed, 0x6007 at once when nobody serves the service. */
#define MV_MSG_MQ_TIMEOUT        0x1001u
/** The stream's life number changed; 4 data bytes: the new life number (uint32). */
#define MV_MSG_REPL_LIFENUM      0x1110u
/** Deleted records were cleared; 16 data bytes: table index (uint32) at 0, revision (int64) at 8. */
#define MV_MSG_REPL_CLEARDELETED 0x1111u
/** The stream caught up and is online; head only. */
#define MV_MSG_REPL_ONLINE       0x1112u
/** Resume state text handed out at close; data: the zero-ended text, for the open setting `replstate`. */
#define MV_MSG_REPL_STATE        0x1115u
/** @} */

/* ------------------------------------------------------------------------ */
/* Keys, flags and message ids                                              */
/* ------------------------------------------------------------------------ */

/** @name Key kinds of mv_pub_msgnew()
 * @{
 */
#define MV_KEY_INDEX 0u /**< The key points to a uint32_t: the message's position in the scheme, from 0. */
#define MV_KEY_ID    1u /**< The key points to a uint32_t: the message's id. */
#define MV_KEY_NAME  2u /**< The key is the message's name, a zero-ended text. */
/** @} */

/** @name Connection kinds: the `kind` of a connection record
 * Written by the factory before init.  mv_conn_process() refuses a record
 * whose kind lies outside MV_CONN_KIND_W6TCP to MV_CONN_KIND_OTHER.
 * @{
 */
#define MV_CONN_KIND_W6TCP   1u /**< "w6tcp://": the library's connection over TCP. */
#define MV_CONN_KIND_W6LRPCQ 2u /**< "w6lrpcq://": the library's connection over the local queue. */
#define MV_CONN_KIND_OTHER   3u /**< Made by no class of the library; for a client's own connection record. */
/** @} */

/** mv_pub_post() flag: expect a reply (delivered to the publisher's reply listeners). */
#define MV_POST_WANT_REPLY 0x1u

/** @name Status messages of the system listener ("w6sys://")
 * The `msg_id` of its MV_MSG_DATA records.
 * @{
 */
#define MV_SYSMSG_ROUTER_UP   1u /**< The router link came up; data: the node name, zero-ended, 51 bytes. */
#define MV_SYSMSG_ROUTER_DOWN 2u /**< The router link went down; data: uint32_t 0x10000. */
#define MV_SYSMSG_CONN_OPENED 3u /**< The local link opened; data: uint32_t 2. */
#define MV_SYSMSG_CONN_CLOSED 4u /**< The local link closed; data: uint32_t 1. */
/** @} */

/** @name Messages of the system publisher ("w6sys://")
 * The `msg_id` of a record posted through it.
 * @{
 */
#define MV_SYSPOST_LOGIN  1u /**< Logs in; data: the zero-ended login text the platform expects. */
#define MV_SYSPOST_LOGOUT 2u /**< Logs out (so does any id other than MV_SYSPOST_LOGIN). */
/** @} */

/** @name Null indicators
 * The bytes of mv_msg_repldata_t::nulls, one per field.
 * @{
 */
#define MV_NULL_VALUE     0u /**< The field holds a value. */
#define MV_NULL_NULL      1u /**< The field is null; its bytes mean nothing. */
#define MV_NULL_UNDEFINED 2u /**< The field was not delivered; its bytes mean nothing. */
/** @} */

/** @name Scheme features
 * Bits of mv_scheme_desc_t::features.
 * @{
 */
#define MV_FEATURE_BASE      0xA02u /**< Always set. */
#define MV_FEATURE_MSGID     0x001u /**< At least one message has an id. */
#define MV_FEATURE_INDEXES   0x008u /**< At least one message has an index. */
#define MV_FEATURE_USERSTAMP 0x010u /**< At least one message names a user-stamp field. */
/** @} */

/* ------------------------------------------------------------------------ */
/* Message records                                                          */
/* ------------------------------------------------------------------------ */

/**
 * Head shared by every message record.  A callback reads the record as the
 * longer record its `type` names: mv_msg_data_t for MV_MSG_DATA and
 * MV_MSG_MQ_TIMEOUT, mv_msg_repldata_t for MV_MSG_REPLDATA; every other type
 * is this head only.
 */
typedef struct mv_msg_t {
    uint32_t type;       /**< One of the MV_MSG_ types. */
    size_t data_size;    /**< Length of the data block in bytes. */
    void *data;          /**< Data block, null when data_size is 0. */
} mv_msg_t;

/**
 * A messaging record: MV_MSG_DATA (a record to send, a reply, a status
 * message of the system listener) and MV_MSG_MQ_TIMEOUT.  Records from
 * mv_pub_msgalloc() and mv_pub_msgnew() belong to the client until
 * mv_pub_msgfree(); those handed to a callback live only during the call.
 */
typedef struct mv_msg_data_t {
    uint32_t type;       /**< MV_MSG_DATA or MV_MSG_MQ_TIMEOUT. */
    size_t data_size;    /**< Length of the data block in bytes. */
    void *data;          /**< The message's data laid out by its scheme, or a raw body. */
    size_t msg_index;    /**< Index in the publisher's scheme; all ones when unknown. */
    uint32_t msg_id;     /**< The message's id in the scheme (the system messages' MV_SYSMSG_ id). */
    const char *msg_name;/**< The message's name in the scheme, or null. */
    uint32_t user_id;    /**< The client's tag, handed back with the reply or time-out. */
    const char *addr;    /**< Address of the sender or receiver, or null. */
    uintptr_t reserved;  /**< Always zero; not read by the library. */
} mv_msg_data_t;

/**
 * A replicated record: MV_MSG_REPLDATA, handed to a replication or order-book
 * listener's callback and living only during the call.
 */
typedef struct mv_msg_repldata_t {
    uint32_t type;       /**< MV_MSG_REPLDATA. */
    size_t data_size;    /**< Record size of the table. */
    void *data;          /**< The record laid out by the table's scheme. */
    size_t msg_index;    /**< Index of the table in the listener's scheme descriptor. */
    uint32_t msg_id;     /**< Always 0. */
    const char *msg_name;/**< The table's name. */
    int64_t rev MV_ALIGN8;/**< Revision of the record. */
    uint32_t num_nulls;  /**< Number of bytes in `nulls` (the table's field count). */
    const uint8_t *nulls;/**< One MV_NULL_ byte per field in scheme order, or null when every field holds a value. */
} mv_msg_repldata_t;

/* ------------------------------------------------------------------------ */
/* Scheme descriptors                                                       */
/*                                                                          */
/* One tree that owns every record, text and block in it.  Lists are linked */
/* through `next` and keep the scheme's order.                              */
/* ------------------------------------------------------------------------ */

/** One field of a message or table. */
typedef struct mv_field_desc_t {
    struct mv_field_desc_t *next; /**< The next field of the message, or null. */
    uint32_t reserved0;   /**< Always zero. */
    const char *name;     /**< Field name (at most 63 characters). */
    const char *desc;     /**< Description, or null. */
    const char *type;     /**< Type text: "i4", "u8", "c20", "d16.5", "t", "f", ... (see mv_getstr()). */
    uint32_t size;        /**< Size of the value in bytes. */
    uint32_t offset;      /**< Byte offset of the value in the data block. */
    const void *def_value;/**< The default value: points into the message's `defaults` at `offset`, or null without one. */
    uint32_t reserved1;   /**< Always zero. */
    uint32_t reserved2;   /**< Always zero. */
} mv_field_desc_t;

/** One field of an index. */
typedef struct mv_indexfield_desc_t {
    struct mv_indexfield_desc_t *next; /**< The next field of the index, or null. */
    const mv_field_desc_t *field; /**< The field, one of the same message's. */
    uint32_t sort;                /**< 0 ascending, 1 descending. */
} mv_indexfield_desc_t;

/** One index of a message or table. */
typedef struct mv_index_desc_t {
    struct mv_index_desc_t *next; /**< The next index of the message, or null. */
    uint32_t num_fields;  /**< Number of fields in `fields`. */
    mv_indexfield_desc_t *fields; /**< The index's fields, most significant first. */
    const char *name;     /**< Index name. */
    const char *desc;     /**< Description, or null. */
    const char *hints;    /**< "unique", or null. */
} mv_index_desc_t;

/** One message of a service or table of a stream. */
typedef struct mv_message_desc_t {
    struct mv_message_desc_t *next; /**< The next message of the scheme, or null. */
    uint32_t size;        /**< Size of the data block: the end of the last field. */
    uint32_t num_fields;  /**< Number of fields in `fields`. */
    mv_field_desc_t *fields; /**< The fields in scheme order. */
    int32_t id;           /**< Message id, 0 when none. */
    const char *name;     /**< Table or message name (at most 63 characters). */
    const char *desc;     /**< Description, or null. */
    const char *hints;    /**< "userstamp=..;recstamp=..;request=..;reply=.." items, or null. */
    uint32_t num_indices; /**< Number of indexes in `indices`. */
    mv_index_desc_t *indices; /**< The indexes in scheme order, or null. */
    const void *defaults; /**< `size` bytes: zero, with the default values in binary form. */
} mv_message_desc_t;

/**
 * A scheme descriptor: one tree that owns every record, text and block in
 * it.  Lists are linked through `next` and keep the scheme's order.
 */
typedef struct mv_scheme_desc_t {
    uint32_t kind;        /**< Always 1. */
    uint32_t features;    /**< MV_FEATURE_ bits. */
    uint32_t num_messages;/**< Number of messages in `messages`. */
    mv_message_desc_t *messages; /**< The messages or tables in scheme order. */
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

/** A router connection (mv_conn_new()). */
typedef struct mv_conn_t mv_conn_t;
/** A listener: replication, order book, reply or system (mv_lsn_new()). */
typedef struct mv_listener_t mv_listener_t;
/** A publisher: messages to a service, or system (mv_pub_new()). */
typedef struct mv_publisher_t mv_publisher_t;
/** A logger of a log category (mv_logger_get()). */
typedef struct mv_logger_t mv_logger_t;

#endif

/**
 * Listener callback: runs on the thread that pumps the connection (or opens
 * or closes the listener).  The record and its data belong to the listener
 * and live only during the call; read it as the longer record that its
 * `type` names.  It must not throw (C++) nor open, close or destroy objects
 * of the same connection.
 *
 * @param conn the listener's connection; null for a listener without one
 * @param listener the listener the record is for (the order book itself for
 *        an order-book listener)
 * @param msg the record
 * @param user_data what the client gave at mv_lsn_new() or mv_lsn_setcallback()
 * @return 0 when handled; any other value is logged, and for a replicated
 *         record it keeps the record's revision from being remembered as
 *         delivered
 */
typedef uint32_t (*mv_callback_t)(struct mv_conn_t *conn, struct mv_listener_t *listener,
                                  const mv_msg_t *msg, void *user_data);

/**
 * Configuration browse callback; runs inside mv_config_browse() on its
 * thread.
 *
 * @param pattern the pattern the browse was called with
 * @param key the key found ("section.key")
 * @param value its value (expanded for a wildcard pattern)
 * @param user_data what the client gave to the browse function
 * @return non-zero to stop a wildcard browse; ignored for a single key
 */
typedef uint32_t (*mv_config_callback_t)(const char *pattern, const char *key,
                                         const char *value, void *user_data);

#ifdef __cplusplus

/**
 * Connection handle: the library's connection classes derive from it.  The
 * operations are those of the mv_conn_ functions, which check their
 * arguments and call them.
 */
struct mv_conn_t {
    virtual ~mv_conn_t() {}
    virtual uint32_t init(const char *url) = 0;
    virtual uint32_t done() = 0;
    virtual uint32_t open(const char *settings) = 0;
    virtual uint32_t close() = 0;
    virtual uint32_t getstate(uint32_t *state) = 0;
    virtual uint32_t process(uint32_t timeout_ms) = 0;

    uint32_t state = MV_STATE_CLOSED; /**< Stored state, kept by the connection. */
    uint32_t kind = 0;                /**< One of MV_CONN_KIND_*; set by the factory. */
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
    virtual uint32_t getrefused(uint64_t *, char *, uint32_t *) { return MV_ERR_UNSUPPORTED; }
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
 * Opens the process-wide environment.  Call it while no other library call
 * runs.
 *
 * @param settings a settings string, e.g.
 *        "ini=app.ini;subsystems=mq,replclient;log=std;platform=cpp"; null
 *        counts as empty.  Keys: `ini` (platform ini file), `subsystems`
 *        (starts the messaging part when it contains "mq", the replication
 *        client when it contains "replclient"; default both), `log` ("std"
 *        for stderr, or "w6:<log name>" for a platform log, the default
 *        "w6:w6syslog"), `platform` ("cpp", "net", "java")
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when an environment is open;
 *         MV_ERR_INVALIDARGUMENT for a faulty settings string;
 *         MV_ERR_INTERNAL when a platform part does not start (what this
 *         call started is stopped again)
 */
MV_API uint32_t mv_env_open(const char *settings);

/**
 * Closes the environment: stops the platform parts and drops the registry.
 * Objects the client left alive are not destroyed and must not be used
 * afterwards.  Call it while no other library call runs.
 *
 * @return MV_ERR_OK, also when no environment is open
 */
MV_API uint32_t mv_env_close(void);

/* ------------------------------------------------------------------------ */
/* Connections                                                              */
/* ------------------------------------------------------------------------ */

/*
 * TLS and credentials of a connection.
 *
 * A connection URL may carry these keys, and the settings of
 * mv_conn_open() may carry them too (there the password is `PASSWORD`,
 * in the URL it is `local_pass`):
 *
 * - `tls=1` requires TLS, the router verified with the system's CAs and
 *   its certificate matched to the host name;
 * - `tls_ca=FILE` verifies the router with the CAs of a PEM file instead
 *   (and requires TLS);
 * - `tls_cert=FILE` and `tls_key=FILE` give a client certificate and its
 *   key, both PEM, always together;
 * - `creds=FILE` signs in with a credentials file (user JWT and seed);
 *   `nkey_seed=FILE` with an nkey seed; one of the two at most;
 * - `user=NAME` with the password: user and password; the password alone
 *   is a token;
 * - `queue_bytes=N` bytes of messages that may wait for mv_conn_process()
 *   before the router is held back (default 32 MiB, at least 65536).
 *
 * The router checks every one of them itself; a password, token or seed is
 * never logged (the URL's `local_pass` and any `PASSWORD` are masked in the
 * log) and travels to the router only, over TLS when it is asked for.  A
 * key that the platform does not know, misspelt or not, is refused: open
 * returns MV_ERR_INVALIDARGUMENT and logs "open: open failed, unknown
 * connect setting 'KEY'.", so a typo never connects in clear.  A file that
 * cannot be read is refused at open in the same way (the platform's bad
 * connect string failure).
 */

/**
 * Creates, initialises and registers a connection.  It starts closed.
 *
 * @param url e.g. "w6tcp://127.0.0.1:4001;app_name=test" (schemes "w6tcp"
 *        and "w6lrpcq"; keys: app_name (required), name, local_pass,
 *        timeout, local_timeout, and the TLS and credential keys above)
 * @param[out] conn the connection, which the client destroys with
 *        mv_conn_destroy(); null on failure
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for another URL scheme;
 *         MV_ERR_DUPLICATEID when the `name` is taken;
 *         MV_ERR_INVALIDARGUMENT for a null argument or a faulty URL
 */
MV_API uint32_t mv_conn_new(const char *url, mv_conn_t **conn);

/**
 * Runs the connection's done (it disconnects), then unregisters and deletes
 * it.  Listeners and publishers of the connection are not destroyed: destroy
 * them first.
 *
 * @param conn a connection from mv_conn_new()
 * @return MV_ERR_OK; a failing done's code, in which case the object stays
 *         alive and registered
 */
MV_API uint32_t mv_conn_destroy(mv_conn_t *conn);

/**
 * Starts connecting; the connection is MV_STATE_OPENING until the router
 * link is up, which mv_conn_getstate() tells.
 *
 * @param conn the connection
 * @param settings optional connect settings, appended to the connect string
 *        (the TLS and credential keys above, `timeout`, `maxReconnect`, ...)
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when it is not closed;
 *         MV_ERR_INVALIDARGUMENT when the connect string cannot be made,
 *         holds an unknown key, or the platform refuses it; the platform's
 *         code of why the router was not reached (see "Errors by cause")
 */
MV_API uint32_t mv_conn_open(mv_conn_t *conn, const char *settings);

/**
 * Disconnects.  Its replication listeners learn it at the next
 * mv_conn_getstate() or mv_conn_process() and close themselves.
 *
 * @param conn the connection
 * @return MV_ERR_OK; MV_ERR_INTERNAL when the platform fails to disconnect
 */
MV_API uint32_t mv_conn_close(mv_conn_t *conn);

/**
 * Writes the connection's state.  When the platform's status changed since
 * the last look, the connection's state listeners run inside this call: the
 * system listener's callback receives its status messages, and a replication
 * or order-book listener whose connection closed closes, its callback
 * receiving MV_MSG_REPL_STATE and MV_MSG_CLOSE.
 *
 * @param conn the connection
 * @param[out] state one of the MV_STATE_ values: MV_STATE_ACTIVE once the
 *        router link is up
 * @return MV_ERR_OK; MV_ERR_INTERNAL when the platform cannot tell
 */
MV_API uint32_t mv_conn_getstate(mv_conn_t *conn, uint32_t *state);

/**
 * Waits up to `timeout_ms` for one message from the router and hands it to
 * the connection's listeners; their callbacks run inside this call, on this
 * thread: a replication or order-book listener's records and events
 * (MV_MSG_OPEN, MV_MSG_REPLDATA, transactions, MV_MSG_REPL_ONLINE, ...), a
 * reply listener's replies and MV_MSG_MQ_TIMEOUT, and, as every call also
 * looks at the connection's state, whatever mv_conn_getstate() may run.
 *
 * @param conn the connection
 * @param timeout_ms how long to wait; 0 only looks
 * @param reserved not read by the library; pass 0
 * @return MV_ERR_OK when a message was handed out; MV_ERR_TIMEOUT when
 *         nothing came; MV_ERR_INTERNAL when receiving failed (the connection
 *         is then MV_STATE_ERROR); MV_ERR_INVALIDARGUMENT for a null or
 *         foreign connection
 */
MV_API uint32_t mv_conn_process(mv_conn_t *conn, uint32_t timeout_ms, uint32_t reserved);

/**
 * Finds a registered connection by name.
 *
 * @param name the name given with the URL key `name`
 * @param[out] conn the connection, or null when none has the name
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT when none has the name
 */
MV_API uint32_t mv_conn_get(const char *name, mv_conn_t **conn);

/**
 * Gives the object's own name.
 *
 * @param conn the connection
 * @param[out] name the name from the URL key `name`, else empty; valid while
 *        the object lives
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for a handle the library did not make
 */
MV_API uint32_t mv_conn_getname(mv_conn_t *conn, const char **name);

/* ------------------------------------------------------------------------ */
/* Listeners                                                                */
/* ------------------------------------------------------------------------ */

/**
 * Creates, initialises and registers a listener.  The callback runs on the
 * thread that pumps the connection.
 *
 * @param conn the connection; may be null when the URL names one with
 *        `conn_ref`, and for "w6sys://"
 * @param url "w6repl://<stream>" (keys: name, scheme, tables),
 *        "w6ordbook://<log stream>;snapshot=<stream>" (keys: name, scheme,
 *        snapshot.scheme, snapshot.data, snapshot.bind, online.data),
 *        "w6mqreply://;ref=<publisher name>" (keys: name, format) or
 *        "w6sys://"
 * @param callback receives the listener's records; not null
 * @param user_data handed to the callback; may be null
 * @param[out] listener the listener, which the client destroys with
 *        mv_lsn_destroy(); null on failure
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for another URL scheme or a
 *         connection kind the listener cannot use; MV_ERR_DUPLICATEID when
 *         the `name` is taken; MV_ERR_INVALIDARGUMENT for a null argument or
 *         a faulty URL
 */
MV_API uint32_t mv_lsn_new(mv_conn_t *conn, const char *url, mv_callback_t callback,
                           void *user_data, mv_listener_t **listener);

/**
 * Runs the listener's done (an open listener closes, its callback receiving
 * its closing records), then unregisters and deletes it.
 *
 * @param listener a listener from mv_lsn_new()
 * @return MV_ERR_OK; a failing done's code, in which case the object stays
 *         alive and registered
 */
MV_API uint32_t mv_lsn_destroy(mv_listener_t *listener);

/**
 * Opens the listener.  A system listener delivers its current status
 * messages and MV_MSG_OPEN inside this call; the others deliver from the next
 * mv_conn_process() on.
 *
 * @param listener the listener
 * @param settings optional open settings; for a replication listener
 *        "mode=snapshot|online|snapshot+online" (default snapshot+online),
 *        "replstate=<text of an MV_MSG_REPL_STATE>" to resume, "lifenum=<n>",
 *        and "rev.<table>=<revision>" start revisions (not read with
 *        `replstate`); not read by the other listeners
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for a mode without one of its
 *         words; MV_ERR_INCORRECTSTATE or MV_ERR_INTERNAL when it is open
 *         already; MV_ERR_INVALIDARGUMENT for faulty settings; when the
 *         stream cannot be opened now, its cause: MV_ERR_TIMEOUT or a
 *         platform code (see "Errors by cause")
 */
MV_API uint32_t mv_lsn_open(mv_listener_t *listener, const char *settings);

/**
 * Closes the listener; its callback runs inside this call with the closing
 * records: a replication listener first delivers MV_MSG_REPL_STATE, then
 * MV_MSG_CLOSE.  The listener can be opened again.
 *
 * @param listener the listener
 * @return MV_ERR_OK; a failure code when it cannot close (a reply or system
 *         listener that is closed already gives MV_ERR_INCORRECTSTATE)
 */
MV_API uint32_t mv_lsn_close(mv_listener_t *listener);

/**
 * Writes the listener's state.
 *
 * @param listener the listener
 * @param[out] state one of the MV_STATE_ values
 * @return MV_ERR_OK; MV_ERR_INTERNAL when the platform cannot tell
 */
MV_API uint32_t mv_lsn_getstate(mv_listener_t *listener, uint32_t *state);

/**
 * Gives the listener's scheme descriptor.
 *
 * @param listener the listener
 * @param[out] scheme the descriptor, null before the stream reported one; it
 *        belongs to the listener and stays valid until the listener's scheme
 *        changes (the next MV_MSG_OPEN), it closes or it is destroyed
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for a system listener, which has
 *         no scheme
 */
MV_API uint32_t mv_lsn_getscheme(mv_listener_t *listener, const mv_scheme_desc_t **scheme);

/**
 * Replaces callback and user data; only the system listener supports it.
 *
 * @param listener the listener
 * @param callback the new callback; not null
 * @param user_data the new user data; may be null
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for any other listener
 */
MV_API uint32_t mv_lsn_setcallback(mv_listener_t *listener, mv_callback_t callback, void *user_data);

/**
 * Gives the connection the listener was created with.
 *
 * @param listener the listener
 * @param[out] conn the connection, or null when it has none
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_lsn_getconn(mv_listener_t *listener, mv_conn_t **conn);

/**
 * Would copy a record beyond its callback; no listener supports it: copy
 * what you need inside the callback.
 *
 * @param listener the listener
 * @param msg the record
 * @param[out] copy not written
 * @return MV_ERR_UNSUPPORTED (MV_ERR_INVALIDARGUMENT for a null argument)
 */
MV_API uint32_t mv_lsn_msgcopy(mv_listener_t *listener, const mv_msg_t *msg, mv_msg_t **copy);

/**
 * Would free a copy from mv_lsn_msgcopy(); no listener supports it.
 *
 * @param listener the listener
 * @param copy the copy
 * @return MV_ERR_UNSUPPORTED (MV_ERR_INVALIDARGUMENT for a null argument)
 */
MV_API uint32_t mv_lsn_freemsgcopy(mv_listener_t *listener, mv_msg_t *copy);

/**
 * Tells what the listener's stream held that it refused since its open:
 * records, cleared notices and schemes that no feed would write (a record
 * of the wrong size or with bad null marks, a cleared notice that reaches
 * beyond its own place in the stream, a scheme that does not read, or one
 * of a new life number without a reset).  Each is skipped and the stream
 * goes on.  The count stays readable after the listener closes, until it
 * opens again.  Refusals are also logged as they happen: the first with its
 * reason, then the count at most every 10 seconds while it grows, and once
 * more at close.  An order-book listener tells the sum of its snapshot and
 * log streams.
 *
 * @param listener a replication or order-book listener
 * @param[out] count how many messages were refused
 * @param reason receives the first refusal's reason, zero-ended ("message
 *        120: record of 7 bytes for table orders, which takes 48"), empty
 *        when none; may be null for a size query
 * @param[in,out] size the buffer's size in bytes; receives the bytes needed,
 *        terminator included; may be null together with `reason` when only
 *        the count is wanted
 * @return MV_ERR_OK; MV_ERR_BUFFERTOOSMALL (the count is written all the
 *         same); MV_ERR_INVALIDARGUMENT for a null listener or count, or a
 *         reason buffer without its size; MV_ERR_UNSUPPORTED for a reply or
 *         system listener, which read no replicated stream
 */
MV_API uint32_t mv_lsn_getrefused(mv_listener_t *listener, uint64_t *count, char *reason, uint32_t *size);

/**
 * Finds a registered listener by name.
 *
 * @param name the name given with the URL key `name`
 * @param[out] listener the listener, or null when none has the name
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT when none has the name
 */
MV_API uint32_t mv_lsn_get(const char *name, mv_listener_t **listener);

/**
 * Gives the object's own name.
 *
 * @param listener the listener
 * @param[out] name the name from the URL key `name`, else empty; valid while
 *        the object lives
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for a handle the library did not make
 */
MV_API uint32_t mv_lsn_getname(mv_listener_t *listener, const char **name);

/* ------------------------------------------------------------------------ */
/* Publishers                                                               */
/* ------------------------------------------------------------------------ */

/**
 * Creates, initialises and registers a publisher.
 *
 * @param conn the connection; may be null when the URL names one with
 *        `conn_ref`, and for "w6sys://"
 * @param url "w6mq://<service>" (keys: name, scheme, timeout (reply
 *        time-out in ms, default 60000), category, format ("w6binfmt", the
 *        default, or "raw")) or "w6sys://"
 * @param[out] publisher the publisher, which the client destroys with
 *        mv_pub_destroy(); null on failure
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for another URL scheme;
 *         MV_ERR_DUPLICATEID when the `name` is taken;
 *         MV_ERR_INVALIDARGUMENT for a null argument or a faulty URL
 */
MV_API uint32_t mv_pub_new(mv_conn_t *conn, const char *url, mv_publisher_t **publisher);

/**
 * Runs the publisher's done (an open publisher closes, telling its reply
 * listeners), then unregisters and deletes it.
 *
 * @param publisher a publisher from mv_pub_new()
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for a handle the registry does
 *         not know (it is not touched); a failing done's code, in which case
 *         the object stays alive and registered
 */
MV_API uint32_t mv_pub_destroy(mv_publisher_t *publisher);

/**
 * Opens the publisher: fetches the service's scheme and resolves its address
 * (a system publisher only checks that its connection is active).
 *
 * @param publisher the publisher
 * @param settings not read; may be null
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when it is not closed, or, for a
 *         system publisher, when the connection is not active; a failure
 *         code when the scheme or the address cannot be had: a service
 *         scheme the router has but could not give now fails the open with
 *         its cause (see "Errors by cause"), so that the publisher never
 *         opens without it
 */
MV_API uint32_t mv_pub_open(mv_publisher_t *publisher, const char *settings);

/**
 * Closes the publisher; its reply listeners are told first.  The publisher
 * can be opened again.
 *
 * @param publisher the publisher
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when it is closed already
 */
MV_API uint32_t mv_pub_close(mv_publisher_t *publisher);

/**
 * Writes the publisher's state.
 *
 * @param publisher the publisher
 * @param[out] state one of the MV_STATE_ values
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_pub_getstate(mv_publisher_t *publisher, uint32_t *state);

/**
 * Gives the service's scheme descriptor.
 *
 * @param publisher the publisher
 * @param[out] scheme the descriptor, null without one (before open, after
 *        close, for "scheme=noscheme" and for a system publisher); it
 *        belongs to the publisher and stays valid until the publisher closes
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_pub_getscheme(mv_publisher_t *publisher, const mv_scheme_desc_t **scheme);

/**
 * Allocates a zeroed record with `size` data bytes, e.g. for a raw body or
 * a system message.
 *
 * @param publisher the publisher
 * @param type the record's type, MV_MSG_DATA
 * @param size number of data bytes
 * @param[out] msg the record, the client's until mv_pub_msgfree()
 * @return MV_ERR_OK; MV_ERR_INTERNAL when it cannot be allocated
 */
MV_API uint32_t mv_pub_msgalloc(mv_publisher_t *publisher, uint32_t type, size_t size,
                                mv_msg_data_t **msg);

/**
 * Allocates a record for a message of the scheme, filled with the message's
 * default values.
 *
 * @param publisher the publisher, open with a scheme
 * @param key_kind MV_KEY_INDEX, MV_KEY_ID or MV_KEY_NAME
 * @param key points to a uint32_t (index or id) or is the name text; not null
 * @param[out] msg the record, the client's until mv_pub_msgfree()
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT when the scheme has no such
 *         message or the key kind is unknown; MV_ERR_UNSUPPORTED for a
 *         system publisher
 */
MV_API uint32_t mv_pub_msgnew(mv_publisher_t *publisher, uint32_t key_kind, const void *key,
                              mv_msg_data_t **msg);

/**
 * Frees a record.
 *
 * @param publisher the publisher that made the record
 * @param msg a record from mv_pub_msgalloc() or mv_pub_msgnew()
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when the publisher is no longer
 *         registered
 */
MV_API uint32_t mv_pub_msgfree(mv_publisher_t *publisher, mv_msg_data_t *msg);

/**
 * Posts the record to the service.  The record stays the client's and may
 * be posted again.
 *
 * @param publisher the publisher, open
 * @param msg the record; its `user_id` comes back with the reply
 * @param flags MV_POST_WANT_REPLY to expect a reply: the reply, or
 *        MV_MSG_MQ_TIMEOUT when the publisher's time-out passes, reaches its
 *        reply listeners inside a later mv_conn_process(); other bits are
 *        ignored
 * @return MV_ERR_OK; MV_ERR_INCORRECTSTATE when the publisher (or, for a
 *         system publisher, its connection) is not active; a failure code
 *         when the body cannot be made or sent
 */
MV_API uint32_t mv_pub_post(mv_publisher_t *publisher, mv_msg_data_t *msg, uint32_t flags);

/**
 * Gives the connection the publisher was created with.
 *
 * @param publisher the publisher
 * @param[out] conn the connection, or null when it has none
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_pub_getconn(mv_publisher_t *publisher, mv_conn_t **conn);

/**
 * Finds a registered publisher by name.
 *
 * @param name the name given with the URL key `name`
 * @param[out] publisher the publisher, or null when none has the name
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT when none has the name
 */
MV_API uint32_t mv_pub_get(const char *name, mv_publisher_t **publisher);

/**
 * Gives the object's own name.
 *
 * @param publisher the publisher
 * @param[out] name the name from the URL key `name`, else empty; valid while
 *        the object lives
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for a handle the library did not make
 */
MV_API uint32_t mv_pub_getname(mv_publisher_t *publisher, const char **name);

/* ------------------------------------------------------------------------ */
/* Scheme descriptors                                                       */
/* ------------------------------------------------------------------------ */

/**
 * Builds a descriptor from a scheme URL; fetching a repository scheme waits
 * at most 5 seconds.
 *
 * @param url "|FILE|<path>|<scheme name>" or "|MQ|<repository>|<name>"
 * @param[out] scheme the descriptor, the client's until mv_scheme_destroy()
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for a null argument or when the
 *         platform cannot make the scheme; MV_ERR_INTERNAL when the
 *         descriptor cannot be built
 */
MV_API uint32_t mv_scheme_new(const char *url, mv_scheme_desc_t **scheme);

/**
 * Releases a descriptor.
 *
 * @param scheme a descriptor from mv_scheme_new(); one a listener or
 *        publisher handed out must not be passed
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for null
 */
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

/**
 * Loads an ini file into the configuration store; its keys replace equal
 * ones.  (The platform ini of mv_env_open() is loaded at open.)
 *
 * @param url "w6ini://;file=<path>"
 * @return MV_ERR_OK; MV_ERR_UNSUPPORTED for another URL scheme;
 *         MV_ERR_INVALIDARGUMENT for a null or faulty URL; a failure code
 *         when the file cannot be read
 */
MV_API uint32_t mv_configure(const char *url);

/**
 * Copies the raw value of a key (references not expanded), with the buffer
 * protocol of this header.
 *
 * @param key "section.key"
 * @param buffer receives the zero-ended value; may be null for a size query
 * @param[in,out] size the buffer's size in bytes; receives the bytes needed,
 *        terminator included
 * @return MV_ERR_OK; MV_ERR_BUFFERTOOSMALL; MV_ERR_INVALIDARGUMENT when the
 *         key is missing
 */
MV_API uint32_t mv_config_get(const char *key, char *buffer, uint32_t *size);

/**
 * As mv_config_get(), with a default for a missing key.
 *
 * @param key "section.key"
 * @param buffer receives the zero-ended value; may be null for a size query
 * @param[in,out] size the buffer's size in bytes; receives the bytes needed
 * @param def the value of a missing key; null makes a missing key an error
 * @return MV_ERR_OK; MV_ERR_BUFFERTOOSMALL; MV_ERR_INVALIDARGUMENT when the
 *         key is missing and `def` is null
 */
MV_API uint32_t mv_config_getdefault(const char *key, char *buffer, uint32_t *size, const char *def);

/**
 * Stores a value, replacing any earlier one.
 *
 * @param key "section.key"
 * @param value the value, copied
 * @param flags not read
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_config_put(const char *key, const char *value, uint32_t flags);

/**
 * Calls `callback` for one key, as it is, or for every key of a wildcard
 * pattern in key order, its references expanded.
 *
 * @param pattern one key ("sec.key"), every key with a prefix ("sec.*"), or
 *        the direct keys of a section ("sec.*.")
 * @param callback called on this thread; its non-zero answer stops a
 *        wildcard browse
 * @param user_data handed to the callback; may be null
 * @return MV_ERR_OK (also when a wildcard matched nothing); for a single
 *         key, what mv_config_get() returns for it (the callback is then not
 *         called); MV_ERR_OVERFLOW when a value's references nest deeper
 *         than 32 keys or expand beyond 1 MiB (the browse stops there)
 */
MV_API uint32_t mv_config_browse(const char *pattern, mv_config_callback_t callback, void *user_data);

/**
 * As mv_config_browse(), with a default that serves a single key that is
 * missing.
 *
 * @param pattern as for mv_config_browse()
 * @param callback as for mv_config_browse()
 * @param user_data handed to the callback; may be null
 * @param def the value of a missing single key; may be null
 * @return as mv_config_browse()
 */
MV_API uint32_t mv_config_browsedefault(const char *pattern, mv_config_callback_t callback,
                                        void *user_data, const char *def);

/* ------------------------------------------------------------------------ */
/* Logging                                                                  */
/* ------------------------------------------------------------------------ */

/**
 * Logs at DEBUG through the user logger (category "morva.user" unless the
 * client set its own with mv_logger_setuserlogger()).
 *
 * @param format a printf format
 * @param ... its arguments
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for a null format or without a
 *         user logger; MV_ERR_INTERNAL when the logger fails
 */
MV_API uint32_t mv_log_debug(const char *format, ...) MV_PRINTF(1, 2);
/**
 * As mv_log_debug(), at INFO.
 *
 * @param format a printf format
 * @param ... its arguments
 * @return as mv_log_debug()
 */
MV_API uint32_t mv_log_info(const char *format, ...) MV_PRINTF(1, 2);
/**
 * As mv_log_debug(), at ERROR.
 *
 * @param format a printf format
 * @param ... its arguments
 * @return as mv_log_debug()
 */
MV_API uint32_t mv_log_error(const char *format, ...) MV_PRINTF(1, 2);

/**
 * As mv_log_debug(); the text is written as it is, never read as a format.
 *
 * @param text the text
 * @return as mv_log_debug()
 */
MV_API uint32_t mv_log_debugstr(const char *text);
/**
 * As mv_log_info(); the text is written as it is, never read as a format.
 *
 * @param text the text
 * @return as mv_log_debug()
 */
MV_API uint32_t mv_log_infostr(const char *text);
/**
 * As mv_log_error(); the text is written as it is, never read as a format.
 *
 * @param text the text
 * @return as mv_log_debug()
 */
MV_API uint32_t mv_log_errorstr(const char *text);

/**
 * Takes a counted reference to the logger of a category, making it on first
 * use with the environment's log setting.
 *
 * @param category the log category, e.g. "app.orders"
 * @param[out] logger the logger; released with mv_logger_destroy()
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT when no logger can be had
 */
MV_API uint32_t mv_logger_get(const char *category, mv_logger_t **logger);

/**
 * Releases one reference; the last one deletes the logger.
 *
 * @param logger a logger from mv_logger_get()
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_logger_destroy(mv_logger_t *logger);

/**
 * Makes `logger` the target of the mv_log_ functions.  The environment takes
 * it over: it releases the user logger it replaces (deleting it with its
 * last reference), and deletes the current one when it closes.
 *
 * @param logger the new user logger (need not be registered; a C++ client
 *        may pass its own mv_logger_t); null leaves the mv_log_ functions
 *        without a logger
 * @return MV_ERR_OK
 */
MV_API uint32_t mv_logger_setuserlogger(mv_logger_t *logger);

/**
 * Logs at a level; needs no environment.
 *
 * @param logger the logger
 * @param level MV_LOG_TRACE to MV_LOG_CRIT
 * @param format a printf format
 * @param ... its arguments
 * @return MV_ERR_OK; MV_ERR_INVALIDARGUMENT for a null argument or an
 *         unknown level
 */
MV_API uint32_t mv_logger_msg(mv_logger_t *logger, int32_t level, const char *format, ...) MV_PRINTF(3, 4);
/**
 * As mv_logger_msg(), with an argument list.
 *
 * @param logger the logger
 * @param level MV_LOG_TRACE to MV_LOG_CRIT
 * @param format a printf format
 * @param args its arguments
 * @return as mv_logger_msg()
 */
MV_API uint32_t mv_logger_msg_va(mv_logger_t *logger, int32_t level, const char *format, va_list args);

/* ------------------------------------------------------------------------ */
/* Messages and values (no environment needed)                              */
/* ------------------------------------------------------------------------ */

/**
 * Writes a human-readable dump of any message record: a head line and, for
 * records with data, its fields laid out by the scheme or a hexadecimal
 * dump.  Needs no environment; may be called on any thread.
 *
 * @param msg the record
 * @param scheme the scheme to lay the data out by; may be null
 * @param buffer receives the zero-ended text; may be null for a size query
 * @param[in,out] size the buffer's size in bytes; receives the bytes needed,
 *        terminator included
 * @return MV_ERR_OK; MV_ERR_BUFFERTOOSMALL
 */
MV_API uint32_t mv_msg_dump(const mv_msg_t *msg, const mv_scheme_desc_t *scheme,
                            char *buffer, uint32_t *size);

/**
 * Writes the text form of one value.  Needs no environment, allocates
 * nothing, may be called on any thread.
 *
 * @param type the type text: "i1" to "i8", "u1" to "u8" (decimal), "f"
 *        ("%f"), "c<n>" (the text), "t" ("YYYY/MM/DD hh:mm:ss.mmm"),
 *        "d<p>.<s>" or "s<p>.<s>" (decimal number)
 * @param value the value's bytes
 * @param buffer receives the zero-ended text; may be null for a size query
 * @param[in,out] size the buffer's size in bytes; receives the bytes needed,
 *        terminator included
 * @return MV_ERR_OK; MV_ERR_BUFFERTOOSMALL; MV_ERR_UNSUPPORTED for a type
 *         without a text form (the size is not written)
 */
MV_API uint32_t mv_getstr(const char *type, const void *value, char *buffer, uint32_t *size);

/**
 * Reads a decimal value as mantissa and scale: value = mantissa * 10^-scale.
 * Needs no environment.
 *
 * @param value a decimal value ("d" or "s" type)
 * @param[out] mantissa the digits as a signed number
 * @param[out] scale the number of digits after the point
 * @return MV_ERR_OK; MV_ERR_OVERFLOW when the value has more digits than a
 *         signed 64-bit mantissa holds (nothing is written)
 */
MV_API uint32_t mv_bcd_get(const void *value, int64_t *mantissa, int8_t *scale);

/**
 * Gives the text of a result code, e.g. "MV:INVALIDARGUMENT".  Needs no
 * environment.
 *
 * @param code any result code, the platform's included
 * @return a static text; never null
 */
MV_API const char *mv_err_getstr(uint32_t code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MORVA_H */
