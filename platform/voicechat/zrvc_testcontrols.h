/* Controls of our stand-in voice library for the tests. The library exports them beside its
 * interface; the game never looks them up. Tests reach them with dlsym on the library they
 * loaded (ZrvcTestControls in voicechat/tests binds them all). */
#ifndef ZRVC_TESTCONTROLS_H
#define ZRVC_TESTCONTROLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every failure code and control below (not the allocation ledger). */
void zrvc_test_reset(void);
/* The function ts3client_<name> answers code from now on without doing anything (0: works again). */
void zrvc_test_fail(const char* name, unsigned int code);
/* Beside the scripted events of a connection, threads more emitter threads each report events
 * client moves once the connection is up: client id 100 + thread number, old channel the
 * sequence number from 1, new channel 3 x the sequence number, visibility the thread number. */
void zrvc_test_set_emitters(int threads, int events);
/* The default device queries answer success without a device. */
void zrvc_test_set_default_device_absent(int absent);
/* ts3client_createIdentity hands out identities of that many characters (0: the usual ones). */
void zrvc_test_set_identity_length(int length);
/* What the library handed out and ts3client_freeMemory has not taken back yet. */
long zrvc_test_outstanding(void);
/* Calls of any ts3client_ function since the library was opened. */
long zrvc_test_calls(void);
/* Waits until every thread the library started has ended (each ends after its script). */
void zrvc_test_wait_idle(void);
/* The arguments of the last ts3client_startConnection, as one line of text
 * ("host:port nick=N path=A|B chpw=P srvpw=S identity=LENGTH"); empty before the first. */
const char* zrvc_test_last_connection(void);
/* The local test mode of a connection handler (-1: no such handler). */
int zrvc_test_local_test_mode(uint64_t handler);
/* The number of connection handlers alive; whether ts3client_initClientLib is in effect. */
int zrvc_test_handlers(void);
int zrvc_test_initialised(void);

#ifdef __cplusplus
}
#endif

#endif
