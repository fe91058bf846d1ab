# A model of the scroll bar's timed behaviour, written from its description alone: the arrow
# repeat (the first step on the press, the next 0.38 s later, then one every 0.05 s) and the
# glide after a flick (velocity = scaled pointer velocity x -100 within +-400, multiplied by
# 0.8 every 1/30 s, stopping once inside +-0.1; one step per frame).
#   repeat <dt> <frames>                 -> "<frame> 131" per step (frame 0 is the press)
#   glide <dt> <frames> <v> <pos> <min> <max> -> "<frame> <position>" per step, "stop <frame>"
import struct
import sys


def f32(x):
    # The bar keeps its timers and velocity in single precision.
    return struct.unpack("f", struct.pack("f", x))[0]


def repeat(dt, frames):
    out = ["0 131"]
    timer = 0.0
    dt = f32(dt)
    for f in range(1, frames + 1):
        timer = f32(timer + dt)
        if timer >= f32(0.38):
            timer = f32(timer - f32(0.05))
            out.append("%d 131" % f)
    return out


def glide(dt, frames, v, pos, lo, hi):
    vel = max(-400.0, min(400.0, v * -100.0))
    t = 0.0
    dt = f32(dt)
    step = f32(1.0 / 30.0)
    out = []
    for f in range(1, frames + 1):
        if vel == 0:
            break
        t = f32(t + dt)
        if t >= step:
            t = f32(t - step)
            vel = f32(vel * f32(0.8))
        if -0.1 < vel < 0.1:
            out.append("stop %d" % f)
            vel = 0
            break
        pos = max(lo, min(hi, pos + vel))
        out.append("%d %.3f" % (f, pos))
    return out


args = sys.argv[1:]
if args[0] == "repeat":
    lines = repeat(float(args[1]), int(args[2]))
else:
    lines = glide(float(args[1]), int(args[2]), float(args[3]), float(args[4]), float(args[5]), float(args[6]))
print("\n".join(lines))
