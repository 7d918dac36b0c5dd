/*
 * post_message - posts one message of a service to the router and prints
 * the dump of the service's reply.
 *
 *   post_message <connection url> <service> <message name> [field=value ...]
 *
 *   post_message "w6tcp://127.0.0.1:4222;app_name=post" demo_orders AddOrder \
 *       isin=DEMO00000001 side=1 price=101.25 qty=7 client=me
 *
 * The message is made from the service's scheme and filled with its default
 * values; each field=value replaces one of them.  Values of integer, float,
 * character, text, decimal and time fields ("2024/05/31 12:00:00.250") can be
 * given.  The service argument may carry more publisher keys after a ';',
 * for example "demo_orders;timeout=2000;format=raw".  The environment
 * settings are taken from MORVA_SETTINGS when it is set.
 *
 * Exit status: 0 when a reply was printed, 1 when its time-out passed, 2 for
 * anything else.
 */
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "morva.h"

enum { EXIT_REPLY = 0, EXIT_TIMEOUT = 1, EXIT_ERROR = 2 };

/* What the reply listener saw. */
struct outcome {
    int done;
    int status;
};

static const mv_message_desc_t *find_message(const mv_scheme_desc_t *scheme, const char *name)
{
    const mv_message_desc_t *message;
    for (message = scheme != NULL ? scheme->messages : NULL; message != NULL; message = message->next)
        if (message->name != NULL && strcmp(message->name, name) == 0)
            return message;
    return NULL;
}

static const mv_field_desc_t *find_field(const mv_message_desc_t *message, const char *name, size_t length)
{
    const mv_field_desc_t *field;
    for (field = message->fields; field != NULL; field = field->next)
        if (strlen(field->name) == length && strncmp(field->name, name, length) == 0)
            return field;
    return NULL;
}

static int set_integer(unsigned char *at, uint32_t size, int is_signed, const char *text)
{
    char *end = NULL;
    errno = 0;
    if (is_signed) {
        long long value = strtoll(text, &end, 0);
        int8_t v1 = (int8_t)value;
        int16_t v2 = (int16_t)value;
        int32_t v4 = (int32_t)value;
        int64_t v8 = (int64_t)value;
        if (errno != 0 || *text == '\0' || *end != '\0')
            return -1;
        switch (size) {
        case 1: memcpy(at, &v1, 1); return v1 == value ? 0 : -1;
        case 2: memcpy(at, &v2, 2); return v2 == value ? 0 : -1;
        case 4: memcpy(at, &v4, 4); return v4 == value ? 0 : -1;
        case 8: memcpy(at, &v8, 8); return 0;
        default: return -1;
        }
    } else {
        unsigned long long value = strtoull(text, &end, 0);
        uint8_t v1 = (uint8_t)value;
        uint16_t v2 = (uint16_t)value;
        uint32_t v4 = (uint32_t)value;
        uint64_t v8 = (uint64_t)value;
        if (errno != 0 || *text == '\0' || *end != '\0' || *text == '-')
            return -1;
        switch (size) {
        case 1: memcpy(at, &v1, 1); return v1 == value ? 0 : -1;
        case 2: memcpy(at, &v2, 2); return v2 == value ? 0 : -1;
        case 4: memcpy(at, &v4, 4); return v4 == value ? 0 : -1;
        case 8: memcpy(at, &v8, 8); return 0;
        default: return -1;
        }
    }
}

/*
 * A decimal value: scale byte, precision byte, then two digits per byte
 * aligned on the decimal point, the sign in bit 7 of the first digit byte.
 */
static int set_decimal(unsigned char *at, uint32_t size, const char *type, const char *text)
{
    unsigned precision = 0, scale = 0;
    unsigned whole_places, fraction_places, bytes, i;
    const char *point, *digits = text;
    size_t whole_digits, fraction_digits;
    char places[64];
    int negative = 0;

    if (sscanf(type + 1, "%u.%u", &precision, &scale) != 2 || scale > precision || precision > 40)
        return -1;
    whole_places = (precision - scale) + ((precision - scale) & 1u);
    fraction_places = scale + (scale & 1u);
    bytes = precision / 2 + ((precision | scale) & 1u);
    if (2 + bytes > size || whole_places + fraction_places != 2 * bytes)
        return -1;
    if (*digits == '-' || *digits == '+')
        negative = *digits++ == '-';
    point = strchr(digits, '.');
    whole_digits = point != NULL ? (size_t)(point - digits) : strlen(digits);
    fraction_digits = point != NULL ? strlen(point + 1) : 0;
    if (whole_digits + fraction_digits == 0 || whole_digits > whole_places || fraction_digits > scale)
        return -1;
    memset(places, '0', sizeof places);
    memcpy(places + whole_places - whole_digits, digits, whole_digits);
    if (point != NULL)
        memcpy(places + whole_places, point + 1, fraction_digits);
    for (i = 0; i < whole_places + fraction_places; ++i)
        if (!isdigit((unsigned char)places[i]))
            return -1;
    at[0] = (unsigned char)scale;
    at[1] = (unsigned char)precision;
    for (i = 0; i < bytes; ++i)
        at[2 + i] = (unsigned char)((places[2 * i] - '0') * 10 + (places[2 * i + 1] - '0'));
    if (negative)
        at[2] |= 0x80;
    return 0;
}

/* Time: year (2 bytes), month, day, hour, minute, second, a spare byte, milliseconds (2 bytes). */
static int set_time(unsigned char *at, const char *text)
{
    unsigned year, month, day, hour = 0, minute = 0, second = 0, millisecond = 0;
    uint16_t y, ms;
    int fields = sscanf(text, "%u/%u/%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second, &millisecond);
    if (fields < 3 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || millisecond > 999)
        return -1;
    y = (uint16_t)year;
    ms = (uint16_t)millisecond;
    memcpy(at, &y, 2);
    at[2] = (unsigned char)month;
    at[3] = (unsigned char)day;
    at[4] = (unsigned char)hour;
    at[5] = (unsigned char)minute;
    at[6] = (unsigned char)second;
    memcpy(at + 8, &ms, 2);
    return 0;
}

static int set_value(mv_msg_data_t *msg, const mv_field_desc_t *field, const char *text)
{
    unsigned char *at = (unsigned char *)msg->data + field->offset;
    switch (field->type[0]) {
    case 'i': return set_integer(at, field->size, 1, text);
    case 'u': return set_integer(at, field->size, 0, text);
    case 'f': {
        char *end = NULL;
        double value = strtod(text, &end);
        if (*text == '\0' || *end != '\0' || field->size != sizeof value)
            return -1;
        memcpy(at, &value, sizeof value);
        return 0;
    }
    case 'a':
        if (strlen(text) != 1)
            return -1;
        at[0] = (unsigned char)text[0];
        return 0;
    case 'c':
        if (strlen(text) >= field->size)
            return -1;
        memset(at, 0, field->size);
        memcpy(at, text, strlen(text));
        return 0;
    case 'd':
    case 's': return set_decimal(at, field->size, field->type, text);
    case 't': return field->size >= 10 ? set_time(at, text) : -1;
    default: return -1;
    }
}

static uint32_t on_reply(mv_conn_t *conn, mv_listener_t *listener, const mv_msg_t *msg, void *user_data)
{
    struct outcome *outcome = (struct outcome *)user_data;
    const mv_scheme_desc_t *scheme = NULL;
    char *text;
    uint32_t size = 0;
    (void)conn;
    if (msg->type != MV_MSG_DATA && msg->type != MV_MSG_MQ_TIMEOUT)
        return 0;
    mv_lsn_getscheme(listener, &scheme);
    mv_msg_dump(msg, scheme, NULL, &size);
    text = (char *)malloc(size);
    if (text != NULL && mv_msg_dump(msg, scheme, text, &size) == MV_ERR_OK)
        printf("%s\n", text);
    free(text);
    outcome->done = 1;
    outcome->status = msg->type == MV_MSG_DATA ? EXIT_REPLY : EXIT_TIMEOUT;
    return 0;
}

static int fail(const char *what, uint32_t code)
{
    fprintf(stderr, "post_message: %s: 0x%X %s\n", what, (unsigned)code, mv_err_getstr(code));
    return EXIT_ERROR;
}

/* Waits for the connection to come up, at most about ten seconds. */
static int wait_active(mv_conn_t *conn)
{
    int round;
    for (round = 0; round < 1000; ++round) {
        uint32_t state = MV_STATE_CLOSED;
        if (mv_conn_getstate(conn, &state) != MV_ERR_OK || state == MV_STATE_ERROR)
            return -1;
        if (state == MV_STATE_ACTIVE)
            return 0;
        mv_conn_process(conn, 10, 0);
    }
    return -1;
}

static int post(mv_conn_t *conn, const char *service, const char *message_name, int argc, char **argv)
{
    mv_publisher_t *publisher = NULL;
    mv_listener_t *listener = NULL;
    mv_msg_data_t *msg = NULL;
    const mv_scheme_desc_t *scheme = NULL;
    const mv_message_desc_t *message;
    struct outcome outcome = {0, EXIT_ERROR};
    char url[1024];
    uint32_t code;
    int i, status = EXIT_ERROR;

    snprintf(url, sizeof url, "w6mq://%s;name=post_message", service);
    if ((code = mv_pub_new(conn, url, &publisher)) != MV_ERR_OK)
        return fail("publisher", code);
    if ((code = mv_pub_open(publisher, NULL)) != MV_ERR_OK) {
        status = fail("publisher open", code);
        goto done;
    }
    mv_pub_getscheme(publisher, &scheme);
    message = find_message(scheme, message_name);
    if (message == NULL) {
        fprintf(stderr, "post_message: the service's scheme has no message %s\n", message_name);
        goto done;
    }
    if ((code = mv_lsn_new(conn, "w6mqreply://;ref=post_message", on_reply, &outcome, &listener)) != MV_ERR_OK ||
        (code = mv_lsn_open(listener, NULL)) != MV_ERR_OK) {
        status = fail("reply listener", code);
        goto done;
    }
    if ((code = mv_pub_msgnew(publisher, MV_KEY_NAME, message_name, &msg)) != MV_ERR_OK) {
        status = fail("message", code);
        goto done;
    }
    for (i = 0; i < argc; ++i) {
        const char *equals = strchr(argv[i], '=');
        const mv_field_desc_t *field = equals != NULL ? find_field(message, argv[i], (size_t)(equals - argv[i])) : NULL;
        if (field == NULL || set_value(msg, field, equals + 1) != 0) {
            fprintf(stderr, "post_message: %s: no such field of %s, or a value its type cannot take\n", argv[i],
                    message_name);
            goto done;
        }
    }
    msg->user_id = 1;
    if ((code = mv_pub_post(publisher, msg, MV_POST_WANT_REPLY)) != MV_ERR_OK) {
        status = fail("post", code);
        goto done;
    }
    /* The reply or its time-out arrives inside mv_conn_process. */
    while (!outcome.done) {
        code = mv_conn_process(conn, 100, 0);
        if (code != MV_ERR_OK && code != MV_ERR_TIMEOUT) {
            status = fail("process", code);
            goto done;
        }
    }
    status = outcome.status;
done:
    if (msg != NULL)
        mv_pub_msgfree(publisher, msg);
    if (listener != NULL)
        mv_lsn_destroy(listener);
    mv_pub_destroy(publisher);
    return status;
}

int main(int argc, char **argv)
{
    const char *settings = getenv("MORVA_SETTINGS");
    mv_conn_t *conn = NULL;
    uint32_t code;
    int status;

    if (argc < 4) {
        fprintf(stderr, "usage: post_message <connection url> <service> <message name> [field=value ...]\n");
        return EXIT_ERROR;
    }
    if ((code = mv_env_open(settings != NULL ? settings : "log=std")) != MV_ERR_OK)
        return fail("environment", code);
    if ((code = mv_conn_new(argv[1], &conn)) != MV_ERR_OK) {
        status = fail("connection", code);
    } else if ((code = mv_conn_open(conn, NULL)) != MV_ERR_OK) {
        status = fail("connection open", code);
    } else if (wait_active(conn) != 0) {
        status = fail("the connection did not come up", MV_ERR_TIMEOUT);
    } else {
        status = post(conn, argv[2], argv[3], argc - 4, argv + 4);
    }
    if (conn != NULL) {
        mv_conn_close(conn);
        mv_conn_destroy(conn);
    }
    mv_env_close();
    return status;
}
