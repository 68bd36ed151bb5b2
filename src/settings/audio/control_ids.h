// The controls of the audio settings dialog. These are macros because the resource script includes them too.
#pragma once

#define KV_AUDIO_DIALOG 101

#define KV_FORMAT_LABEL 1001
#define KV_FORMAT_LIST 1002
#define KV_CHANNELS_LABEL 1003
#define KV_CHANNELS_LIST 1004
#define KV_RATE_LABEL 1005
#define KV_RATE_LIST 1006
#define KV_RATE_UNIT 1007
#define KV_ADVANCED_BOX 1008
#define KV_ROWS_FRAME 1009
#define KV_OPTIONS_BUTTON 1010
#define KV_SIZE_LIST 1011
#define KV_LITTLE_ENDIAN_BOX 1012
#define KV_FLOAT_BOX 1013
#define KV_UNSIGNED_BOX 1014
#define KV_FIRST_PARAMETER_LIST 1015  // made at run time
