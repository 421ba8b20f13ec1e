
// The main shaders are built in variants (shadows or not, how many point lights), each
// with its own #defines: llvmpipe runs every branch and every loop trip of a shader for all
// pixels, so whatever a frame does not use must not be in its shader at all.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
out vec3 vWorld;
// Faces are flat (every vertex of a face has its normal), so normal and colour are flat:
// flat values cost llvmpipe's triangle setup nothing, and the setup is on the main thread.
flat out vec3 vNormal;
flat out vec4 vColor;
flat out vec4 vEmission;
#if CUT
// 1 for what may stand between the camera and the point it follows; the instance's emission
// w carries it as 2 on top of its unlit flag.
flat out float vCut;
#endif
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
    vec4 w = M * vec4(aPos, 1.0);
    // Inverse-transpose of a rotation-and-scale matrix without inverting it.
    vec3 s2 = vec3(dot(M[0].xyz, M[0].xyz), dot(M[1].xyz, M[1].xyz), dot(M[2].xyz, M[2].xyz));
    vNormal = mat3(M) * (aNormal / max(s2, vec3(1e-8)));
    vWorld = w.xyz;
    vColor = aColor * iColor;
    vEmission = iEmission;
#if CUT
    vCut = iEmission.w > 1.5 ? 1.0 : 0.0;
    vEmission.w -= 2.0 * vCut;
#endif
    gl_Position = uViewProj * w;
}
