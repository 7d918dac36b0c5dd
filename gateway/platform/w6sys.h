/*
 * w6sys.h - the messaging platform as the gateway library uses it:
 * router connections, platform messages, schemes and records, values,
 * ini files, the platform log, error texts and module statistics.
 *
 * Every operation returns a 32-bit code, W6ERR_OK (0) on success, unless its
 * comment says otherwise.  W6ErrGetDescrStr() gives the text of any code.
 */
#ifndef W6SYS_H
#define W6SYS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#  define W6_API __attribute__((visibility("default")))
#  define W6_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#  define W6_API
#  define W6_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Codes                                                                    */
/* ------------------------------------------------------------------------ */

#define W6ERR_OK                        0x0000u
#define W6ERR_INVALID_ARGUMENT          0x0001u /* null or malformed argument */
#define W6ERR_NO_MEMORY                 0x0002u
#define W6ERR_NOT_STARTED               0x0003u /* subsystem not started */
#define W6ERR_NOT_FOUND                 0x0004u
#define W6ERR_BAD_STATE                 0x0005u /* object in the wrong state */
#define W6ERR_BUFFER_TOO_SMALL          0x0007u /* size returned */
#define W6ERR_INTERNAL                  0x0008u
#define W6ERR_COMMON_REAL_SIZE_RETURNED 0x000Fu /* size returned */

#define W6ERR_MSG_NO_FIELD              0x1000u /* message has no such field */
#define W6ERR_MSG_FIELD_TYPE            0x1001u /* field holds another type */
#define W6ERR_MSG_PARSE_END             0x1002u /* read past the end of a body */
#define W6ERR_MSG_PARSE_FORMAT          0x1003u /* bad parse format text */

#define W6ERR_INI_NOT_OPEN              0x3001u
#define W6ERR_INI_FILE                  0x3002u /* file missing or unreadable */
#define W6ERR_INI_NO_SECTION            0x3003u

#define W6ERR_LOG_ALREADY_OPEN          0x5000u
#define W6ERR_LOG_NOT_CONFIGURED        0x5001u /* no ini section for the log */
#define W6ERR_LOG_FILE                  0x5002u /* log file cannot be written */

#define W6ERR_MQ_NOT_CONNECTED          0x6001u
#define W6ERR_MQ_CONNECT_FAILED         0x6002u
#define W6ERR_MQ_BAD_CONNECT_STRING     0x6003u
#define W6ERR_MQ_NO_MESSAGE             0x6004u /* W6MQGetMsg: nothing within the wait */
#define W6ERR_MQ_BAD_SERVICE            0x6005u /* not a valid service name */
#define W6ERR_MQ_TIMEOUT                0x6006u
#define W6ERR_MQ_NO_RESPONDERS          0x6007u
#define W6ERR_MQ_CONNECTION_LOST        0x6008u
#define W6ERR_MQ_LOGIN_FAILED           0x6009u
#define W6ERR_MQ_TLS_REQUIRED           0x600Au /* the router accepts TLS links only */
#define W6ERR_MQ_PERMISSION_DENIED      0x600Bu /* the router refused a subject to this user */

#define W6ERR_SCHEME_NOT_FOUND          0x8001u
#define W6ERR_SCHEME_NO_CUSTOM_FIELD    0x8002u /* table has no such custom field */
#define W6ERR_SCHEME_BAD_FORMAT         0x8003u /* malformed scheme text */
#define W6ERR_SCHEME_BAD_TYPE           0x8004u /* unknown field type */
#define W6ERR_SCHEME_DUP_FIELD          0x8005u
#define W6ERR_SCHEME_BAD_INDEX          0x8006u /* index names a missing field */
#define W6ERR_SCHEME_BAD_URL            0x8007u
#define W6ERR_SCHEME_NO_TABLE           0x8008u
#define W6ERR_SCHEME_BAD_VALUE          0x8009u /* value text does not fit the type */
#define W6ERR_SCHEME_FILE               0x800Au /* scheme file missing or unreadable */

#define W6ERR_REPL_NO_STREAM            0xA001u
#define W6ERR_REPL_LINK_LOST            0xA002u
#define W6ERR_REPL_SCHEME_MISMATCH      0xA003u
#define W6ERR_REPL_BAD_RESUME           0xA004u
#define W6ERR_REPL_BAD_STATE            0xA005u
#define W6ERR_REPL_CONSUMER_LOST        0xA006u /* the stream's consumer died and could not be made again */
#define W6ERR_REPL_STREAM_UNAVAILABLE   0xA007u /* the stream has no reachable leader (a cluster that lost it) */
#define W6ERR_REPL_REDIRECT             0xA00Fu /* notice: catch up from a snapshot source */

/** Text of a code: a static text; unknown codes get one generic static text. */
W6_API const char *W6ErrGetDescrStr(uint32_t code);

/* ------------------------------------------------------------------------ */
/* Handles                                                                  */
/* ------------------------------------------------------------------------ */

typedef struct W6Conn *W6HCONN;       /* router connection */
typedef struct W6Msg *W6HMSG;         /* platform message */
typedef struct W6Parse *W6HPARSE;     /* parse cursor over a message body */
typedef struct W6Scheme *W6HSCHEME;   /* scheme (set of tables) */
typedef struct W6Table *W6HTABLE;     /* one table of a scheme */
typedef struct W6Index *W6HINDEX;     /* one index of a table */
typedef struct W6Record *W6HRECORD;   /* one record of a datastream */
typedef intptr_t W6HINI;              /* ini file; W6INI_PROCESS is the process ini */
typedef intptr_t W6HLOG;              /* custom log; W6LOG_MAIN is the main log */

#define W6INI_PROCESS ((W6HINI)-1)
#define W6LOG_MAIN    ((W6HLOG)-1)

/* ------------------------------------------------------------------------ */
/* Start-up and module statistics                                           */
/* ------------------------------------------------------------------------ */

W6_API uint32_t W6MQStartup(void);
W6_API uint32_t W6MQCleanup(void);

/**
 * Registers a loaded module (its file path) for version statistics; fills two
 * version numbers, a module id (never 0 on success), the module's name and
 * its path.
 */
W6_API uint32_t W6MQStatSetBinaryModuleVersion(const char *module_path, uint32_t *version_major,
                                               uint32_t *version_minor, uint32_t *module_id,
                                               char *name, uint32_t name_size,
                                               char *path, uint32_t path_size);
W6_API uint32_t W6MQStatUnregisterModule(uint32_t module_id);

/* ------------------------------------------------------------------------ */
/* Ini files                                                                */
/* ------------------------------------------------------------------------ */

/** Opens the process ini file (one per process). */
W6_API uint32_t W6IniOpen(const char *path);
/** Non-zero while the process ini is open. */
W6_API int W6IniIsOpened(void);
W6_API uint32_t W6IniClose(void);

/** Opens another ini file. */
W6_API uint32_t W6IniCustOpen(W6HINI *ini, const char *path);
W6_API uint32_t W6IniCustClose(W6HINI ini);

/**
 * Copies the value of section/key (or `def` when absent; null counts as
 * empty) into `buffer`, cut to size - 1 characters and terminated.  Returns
 * the number of characters copied, 0 when there is nothing (not a code).
 */
W6_API uint32_t W6IniCustGetStr(W6HINI ini, char *buffer, uint32_t size, const char *section,
                                const char *key, const char *def);

/**
 * Copies a whole section as "key=value\0key=value\0\0" into `buffer`; `size`
 * holds the buffer's size and receives the bytes used (0 for an empty or
 * missing section).
 */
W6_API uint32_t W6IniCustGetSection(W6HINI ini, char *buffer, uint32_t *size, const char *section);

/** Enumeration callbacks; a non-zero answer stops the enumeration. */
typedef int (*W6IniSectionFunc)(const char *section, void *context);
typedef int (*W6IniKeyFunc)(const char *section, const char *key, const char *value, void *context);

W6_API uint32_t W6IniCustEnumSections(W6HINI ini, W6IniSectionFunc func, void *context);
W6_API uint32_t W6IniCustEnumKeys(W6HINI ini, const char *section, W6IniKeyFunc func, void *context);

/* ------------------------------------------------------------------------ */
/* Platform log                                                             */
/* ------------------------------------------------------------------------ */

/** Opens the main log ("w6syslog"); W6ERR_LOG_ALREADY_OPEN when it is open. */
W6_API uint32_t W6LogOpen(const char *name);
W6_API uint32_t W6LogClose(void);

/** Opens a custom log configured by the process ini section of its name. */
W6_API uint32_t W6LogCustOpen(W6HLOG *log, const char *name);
W6_API uint32_t W6LogCustClose(W6HLOG log);

/** Severity: 0 info, 1 warning, 2 error, 3 critical.  `log` may be W6LOG_MAIN. */
W6_API uint32_t W6LogCustExv(W6HLOG log, int severity, const char *category, const char *format,
                             va_list args);

/* ------------------------------------------------------------------------ */
/* Router connections                                                       */
/* ------------------------------------------------------------------------ */

/** Status word bits of W6MQGetStatus. */
#define W6MQ_STATUS_CLOSED     0x00001u /* closed (after disconnect) */
#define W6MQ_STATUS_CONNECTED  0x00002u /* connected to the local router */
#define W6MQ_STATUS_FAILED     0x00004u /* could not connect, or lost for good */
#define W6MQ_STATUS_CONDITION  0x10000u /* router link lost, being re-established */
#define W6MQ_STATUS_ROUTER_UP  0x40000u /* router link up */

W6_API uint32_t W6MQCreateConnection(W6HCONN *conn);
/**
 * Starts connecting with a connect string
 * ("appName=a;host=h;port=p;timeout=t;localTimeout=l[;PASSWORD=x];...").
 * The link comes up later, as the status word shows.
 */
W6_API uint32_t W6MQConnectEx2(W6HCONN conn, const char *connect, uint32_t reserved);
W6_API uint32_t W6MQDisconnect(W6HCONN conn);
W6_API uint32_t W6MQFreeConnection(W6HCONN conn);
W6_API uint32_t W6MQGetStatus(W6HCONN conn, uint32_t *status);

/**
 * Runs due reply callbacks and reply time-outs on this thread, then returns
 * one queued message (freed by the caller with W6MsgFreeMessage), waiting at
 * most `wait_ms`; W6ERR_MQ_NO_MESSAGE when none came.
 */
W6_API uint32_t W6MQGetMsg(W6HCONN conn, W6HMSG *msg, uint32_t wait_ms);

/** Copies the router's node name, zero-ended; `length` holds the buffer size. */
W6_API uint32_t W6MQGetNodeName(W6HCONN conn, char *buffer, uint32_t *length);

/** Writes the address of a service as zero-ended text; `length` holds the buffer size. */
W6_API uint32_t W6MQServiceResolve(W6HCONN conn, const char *service, char *buffer,
                                   uint32_t *length, uint32_t reserved1, uint32_t reserved2);

/** Sends a message to the address in its "W6_To" field; the caller keeps and frees it. */
W6_API uint32_t W6MQPostMsg(W6HCONN conn, W6HMSG msg);

/**
 * Reply callback: called exactly once per send, on the thread in W6MQGetMsg,
 * with the reply or with a notice whose "W6_Category" is "W6_System" and
 * "W6_Type" 0 after the time-out.  The message stays the platform's.
 */
typedef void (*W6MQReplyFunc)(W6HMSG reply, void *context);

/** Sends a message expecting a reply; the caller keeps and frees the message. */
W6_API uint32_t W6MQAsyncSendMsg(W6HCONN conn, W6HMSG msg, uint32_t timeout_ms,
                                 W6MQReplyFunc callback, void *context);

W6_API uint32_t W6MQLogin(W6HCONN conn, const char *login, uint32_t *result);
W6_API uint32_t W6MQLogout(W6HCONN conn);

/* ------------------------------------------------------------------------ */
/* Messages                                                                 */
/* ------------------------------------------------------------------------ */

W6_API uint32_t W6MsgCreateMessage(W6HMSG *msg);
W6_API uint32_t W6MsgFreeMessage(W6HMSG msg);

/** Copies `size` bytes as the body. */
W6_API uint32_t W6MsgSetBody(W6HMSG msg, const void *body, uint32_t size);
/** Points at the body, valid while the message lives and its body is not set again. */
W6_API uint32_t W6MsgGetBody(W6HMSG msg, const void **body, uint32_t *size);
/**
 * Copies the first *length bytes of the body; a shorter body gives
 * W6ERR_COMMON_REAL_SIZE_RETURNED with its length and copies nothing.
 */
W6_API uint32_t W6MsgCopyBody(W6HMSG msg, void *buffer, uint32_t *length);

/** Named fields; setting a field replaces it, whatever its type. */
W6_API uint32_t W6MsgSetFieldStr(W6HMSG msg, const char *name, const char *text);
W6_API uint32_t W6MsgSetFieldUINT32(W6HMSG msg, const char *name, uint32_t value);
W6_API uint32_t W6MsgSetFieldINT32(W6HMSG msg, const char *name, int32_t value);
W6_API uint32_t W6MsgSetBinaryField(W6HMSG msg, const char *name, const void *data, uint32_t size);
/** W6ERR_MSG_NO_FIELD when absent, W6ERR_MSG_FIELD_TYPE when it is no integer. */
W6_API uint32_t W6MsgCopyFieldUINT32(W6HMSG msg, const char *name, uint32_t *value);
W6_API uint32_t W6MsgCopyFieldINT32(W6HMSG msg, const char *name, int32_t *value);
/**
 * Points at a field's bytes (a text field's bytes end with a zero byte);
 * `size` may be null.  W6ERR_MSG_NO_FIELD when absent.
 */
W6_API uint32_t W6MsgGetBinaryField(W6HMSG msg, const char *name, const void **data, uint32_t *size);

/**
 * Parse cursor over a message's body.  W6MsgParseGetPointer reads the values
 * that `format` lists ("u1" "u2" "u4" "u8" "i1" "i2" "i4" "i8", concatenated,
 * e.g. "u4i8"), little-endian, each into the variable its pointer argument
 * names, and moves on; it reads nothing and fails with W6ERR_MSG_PARSE_END
 * when the values would pass the end of the body.
 */
W6_API uint32_t W6MsgInitParse(W6HMSG msg, W6HPARSE *parse);
W6_API uint32_t W6MsgParseGetPointer(W6HPARSE parse, const char *format, ...);
W6_API uint32_t W6MsgFreeParse(W6HPARSE parse);

/* ------------------------------------------------------------------------ */
/* Schemes and records                                                      */
/* ------------------------------------------------------------------------ */

/** Field info: name, full type text ("d16.5") and the type's two numbers (16, 5). */
typedef struct W6FieldInfo {
    char name[64];
    char type[64];
    uint32_t num1;
    uint32_t num2;
} W6FieldInfo;

/** Index field info: field name and descending mark (non-zero: descending). */
typedef struct W6IndexFieldInfo {
    char name[64];
    uint32_t descending;
} W6IndexFieldInfo;

/**
 * Scheme structure: an array of sections ending with {NULL, NULL}; each
 * section's pairs end with {NULL, NULL}.  Sections are "dbscheme:<scheme>"
 * with ("table", name) pairs, and "table:<scheme>:<table>" with
 * ("field", "name,type[,default]"), ("index", "name[,UNIQUE],field[,desc],...")
 * and custom-field pairs.
 */
typedef struct W6SchemePair {
    const char *key;
    const char *value;
} W6SchemePair;

typedef struct W6SchemeSection {
    const char *header;
    const W6SchemePair *pairs;
} W6SchemeSection;

/**
 * Makes a scheme from "|FILE|<path>|<scheme name>" or
 * "|MQ|<repository>|<name>" (read from the router through `conn`, waiting at
 * most `timeout_ms`).  Released with W6SchemeFreeScheme.
 */
W6_API uint32_t W6SchemeCreateSchemeFromUrl(W6HSCHEME *scheme, const char *url, W6HCONN conn,
                                            uint32_t timeout_ms, uint32_t flags);
W6_API uint32_t W6SchemeCreateSchemeFromStruct(W6HSCHEME *scheme, const W6SchemeSection *sections,
                                               const char *name);
W6_API uint32_t W6SchemeFreeScheme(W6HSCHEME scheme);

W6_API uint32_t W6SchemeGetSchemeName(W6HSCHEME scheme, char *buffer, uint32_t *length);
W6_API uint32_t W6SchemeGetLifeNum(W6HSCHEME scheme, uint32_t *life_number);
W6_API uint32_t W6SchemeSetLifeNum(W6HSCHEME scheme, uint32_t life_number);
/** Non-zero when the schemes are equal (level 2: same tables, fields, types and indexes). */
W6_API int W6SchemeEqualSchemesEx(W6HSCHEME a, W6HSCHEME b, uint32_t level);

W6_API uint32_t W6SchemeGetTableCount(W6HSCHEME scheme, uint32_t *count);
/** Table handles are released with W6SchemeFreeTableScheme. */
W6_API uint32_t W6SchemeGetTableByIndex(W6HSCHEME scheme, uint32_t index, W6HTABLE *table);
W6_API uint32_t W6SchemeGetTableByName(W6HSCHEME scheme, const char *name, W6HTABLE *table);
W6_API uint32_t W6SchemeFreeTableScheme(W6HTABLE table);

/**
 * Texts with a size protocol (custom field, table name, default value, index
 * name): `length` holds the buffer size.  A null buffer answers
 * W6ERR_BUFFER_TOO_SMALL (or W6ERR_COMMON_REAL_SIZE_RETURNED) with the size
 * needed, terminator included.
 */
W6_API uint32_t W6SchemeGetCustomField(W6HTABLE table, const char *name, char *buffer, uint32_t *length);
W6_API uint32_t W6SchemeGetTableName(W6HTABLE table, char *buffer, uint32_t *length);
W6_API uint32_t W6SchemeGetFieldCount(W6HTABLE table, uint32_t *count);
W6_API uint32_t W6SchemeGetFieldInfoByIndex(W6HTABLE table, uint32_t index, W6FieldInfo *info);
W6_API uint32_t W6SchemeGetFieldDefValueByIndex(W6HTABLE table, uint32_t index, char *buffer,
                                                uint32_t *length);

W6_API uint32_t W6SchemeGetIndexCount(W6HTABLE table, uint32_t *count);
/** Index handles are released with W6SchemeFreeIndex. */
W6_API uint32_t W6SchemeGetIndexByIndex(W6HTABLE table, uint32_t index, W6HINDEX *idx);
W6_API uint32_t W6SchemeFreeIndex(W6HINDEX idx);
W6_API uint32_t W6SchemeGetIndexName(W6HINDEX idx, char *buffer, uint32_t *length);
W6_API uint32_t W6SchemeGetIndexInfo(W6HINDEX idx, uint32_t *unique);
W6_API uint32_t W6SchemeGetIndexFieldCount(W6HINDEX idx, uint32_t *count);
W6_API uint32_t W6SchemeGetIndexFieldInfo(W6HINDEX idx, uint32_t index, W6IndexFieldInfo *info);

/** Size and alignment (at least 1) of a value of the type. */
W6_API uint32_t W6SysTypeGetSizeAndAlign(const char *type, uint32_t num1, uint32_t num2,
                                         uint32_t *size, uint32_t *align);

/**
 * Writes the binary form of a value text into `dst` (*size bytes available;
 * receives the bytes written).  `int_value` (may be null) receives the value
 * of an integer type.  W6ERR_SCHEME_BAD_VALUE when the text does not fit.
 */
W6_API uint32_t W6StrToW6Type(void *dst, uint32_t *size, int64_t *int_value, const char *type,
                              uint32_t num1, uint32_t num2, const char *text, uint32_t flags);

/** Size of a table's record (its fields laid out with their alignment). */
W6_API uint32_t W6RecordGetStructSize(W6HTABLE table, uint32_t *size);
/** Points at a record's data and its null indicator bytes (one per field, may be null). */
W6_API uint32_t W6RecordGetBuffers(W6HRECORD record, const void **data, const uint8_t **nulls);

/* ------------------------------------------------------------------------ */
/* Values                                                                   */
/* ------------------------------------------------------------------------ */

/**
 * Type word of the decimal value at `value`: precision in the high byte,
 * scale in the low byte (bytes 1 and 0 of the value).  Not a code.
 */
W6_API uint16_t W6BCDIIGetType(const void *value);

/** Writes the current local time in the 10-byte time form. */
W6_API uint32_t W6TimeGetCurrent(void *time10);

/**
 * Platform formatting: printf formats plus "%B" (a decimal value, pointer
 * argument: sign, digits and point, at most p + 2 characters) and "%.*Z"
 * (a size and a pointer: the bytes as upper-case hexadecimal pairs).
 * W6SysSNPrintf returns the length of the whole text, negative on failure,
 * like snprintf.  W6SysMPrintf allocates the text (free it with
 * W6SysFreePrintfMemory); when the format's conversions are all "%.*Z" it
 * returns a code (0 on success), otherwise the text's length (0 or below on
 * failure).
 */
W6_API int W6SysSNPrintf(char *buffer, size_t size, const char *format, ...);
W6_API int W6SysMPrintf(char **text, const char *format, ...);
W6_API void W6SysFreePrintfMemory(char *text);

#ifdef __cplusplus
}
#endif

#endif /* W6SYS_H */
