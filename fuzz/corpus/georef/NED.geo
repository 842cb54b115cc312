# NED: where it lies on the earth; the origin is scenery point (0, 0)
reference-latitude 52.45
origin 2.4158 51.052
