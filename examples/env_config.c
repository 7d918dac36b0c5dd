/*
 * env_config: opens the environment with the settings given on the command
 * line, logs a line through the library, prints one configuration value and
 * closes again.
 *
 *   env_config "ini=app.ini;log=std" section.key
 */
#include <morva.h>
#include <stdio.h>
#include <stdlib.h>

static int print_value(const char *key)
{
    char small[64];
    char *value = small;
    uint32_t size = sizeof small;
    uint32_t rc = mv_config_get(key, value, &size);
    if (rc == MV_ERR_BUFFERTOOSMALL) {
        value = malloc(size);
        if (value == NULL)
            return 1;
        rc = mv_config_get(key, value, &size);
    }
    if (rc == MV_ERR_OK)
        printf("%s=%s\n", key, value);
    else
        fprintf(stderr, "mv_config_get(%s): %s\n", key, mv_err_getstr(rc));
    if (value != small)
        free(value);
    return rc == MV_ERR_OK ? 0 : 1;
}

int main(int argc, char **argv)
{
    uint32_t rc;
    int status;

    if (argc != 3) {
        fprintf(stderr, "usage: %s <environment settings> <section.key>\n", argv[0]);
        return 2;
    }
    rc = mv_env_open(argv[1]);
    if (rc != MV_ERR_OK) {
        fprintf(stderr, "mv_env_open: %s\n", mv_err_getstr(rc));
        return 1;
    }
    mv_log_info("env_config reads %s", argv[2]);
    status = print_value(argv[2]);
    mv_env_close();
    return status;
}
