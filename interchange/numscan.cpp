// numscan.cpp: decimal text to longs and correctly rounded doubles (exact fast path,
// Eisel-Lemire with a 128-bit table of powers of five, exactness spans and a strtod fallback).
#include "interchange/numscan.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns decimal text, bounded by a start and an end pointer, into doubles and 64-bit integers.
// Floating values are held as m * 10^q with at most 19 significant digits in the unsigned 64-bit
// m. The cheapest exact method is tried first, then the power-of-five product, and only undecided
// inputs are copied out for the C library. Digits that do not fit in m are handled by rounding
// both m and m + 1 and accepting the result when the two agree. Integer parsing follows the same
// pattern, with a short digit loop first and strtoll last. The routines share only constant
// tables, and several report "not decided here" through their return value, so callers must check
// it before reading the output.
const double csv_p10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 5^q for q = -342..308, normalised to 128 bits with the top bit set (truncated for q >= 0,
// rounded up reciprocals for q < 0), as the Eisel-Lemire method publishes them.
const uint64_t csv_p5[651][2] = {
  {0xeef453d6923bd65aull, 0x113faa2906a13b3full},
  {0x9558b4661b6565f8ull, 0x4ac7ca59a424c507ull},
  {0xbaaee17fa23ebf76ull, 0x5d79bcf00d2df649ull},
  {0xe95a99df8ace6f53ull, 0xf4d82c2c107973dcull},
  {0x91d8a02bb6c10594ull, 0x79071b9b8a4be869ull},
  {0xb64ec836a47146f9ull, 0x9748e2826cdee284ull},
  {0xe3e27a444d8d98b7ull, 0xfd1b1b2308169b25ull},
  {0x8e6d8c6ab0787f72ull, 0xfe30f0f5e50e20f7ull},
  {0xb208ef855c969f4full, 0xbdbd2d335e51a935ull},
  {0xde8b2b66b3bc4723ull, 0xad2c788035e61382ull},
  {0x8b16fb203055ac76ull, 0x4c3bcb5021afcc31ull},
  {0xaddcb9e83c6b1793ull, 0xdf4abe242a1bbf3dull},
  {0xd953e8624b85dd78ull, 0xd71d6dad34a2af0dull},
  {0x87d4713d6f33aa6bull, 0x8672648c40e5ad68ull},
  {0xa9c98d8ccb009506ull, 0x680efdaf511f18c2ull},
  {0xd43bf0effdc0ba48ull, 0x0212bd1b2566def2ull},
  {0x84a57695fe98746dull, 0x014bb630f7604b57ull},
  {0xa5ced43b7e3e9188ull, 0x419ea3bd35385e2dull},
  {0xcf42894a5dce35eaull, 0x52064cac828675b9ull},
  {0x818995ce7aa0e1b2ull, 0x7343efebd1940993ull},
  {0xa1ebfb4219491a1full, 0x1014ebe6c5f90bf8ull},
  {0xca66fa129f9b60a6ull, 0xd41a26e077774ef6ull},
  {0xfd00b897478238d0ull, 0x8920b098955522b4ull},
  {0x9e20735e8cb16382ull, 0x55b46e5f5d5535b0ull},
  {0xc5a890362fddbc62ull, 0xeb2189f734aa831dull},
  {0xf712b443bbd52b7bull, 0xa5e9ec7501d523e4ull},
  {0x9a6bb0aa55653b2dull, 0x47b233c92125366eull},
  {0xc1069cd4eabe89f8ull, 0x999ec0bb696e840aull},
  {0xf148440a256e2c76ull, 0xc00670ea43ca250dull},
  {0x96cd2a865764dbcaull, 0x380406926a5e5728ull},
  {0xbc807527ed3e12bcull, 0xc605083704f5ecf2ull},
  {0xeba09271e88d976bull, 0xf7864a44c633682eull},
  {0x93445b8731587ea3ull, 0x7ab3ee6afbe0211dull},
  {0xb8157268fdae9e4cull, 0x5960ea05bad82964ull},
  {0xe61acf033d1a45dfull, 0x6fb92487298e33bdull},
  {0x8fd0c16206306babull, 0xa5d3b6d479f8e056ull},
  {0xb3c4f1ba87bc8696ull, 0x8f48a4899877186cull},
  {0xe0b62e2929aba83cull, 0x331acdabfe94de87ull},
  {0x8c71dcd9ba0b4925ull, 0x9ff0c08b7f1d0b14ull},
  {0xaf8e5410288e1b6full, 0x07ecf0ae5ee44dd9ull},
  {0xdb71e91432b1a24aull, 0xc9e82cd9f69d6150ull},
  {0x892731ac9faf056eull, 0xbe311c083a225cd2ull},
  {0xab70fe17c79ac6caull, 0x6dbd630a48aaf406ull},
  {0xd64d3d9db981787dull, 0x092cbbccdad5b108ull},
  {0x85f0468293f0eb4eull, 0x25bbf56008c58ea5ull},
  {0xa76c582338ed2621ull, 0xaf2af2b80af6f24eull},
  {0xd1476e2c07286faaull, 0x1af5af660db4aee1ull},
  {0x82cca4db847945caull, 0x50d98d9fc890ed4dull},
  {0xa37fce126597973cull, 0xe50ff107bab528a0ull},
  {0xcc5fc196fefd7d0cull, 0x1e53ed49a96272c8ull},
  {0xff77b1fcbebcdc4full, 0x25e8e89c13bb0f7aull},
  {0x9faacf3df73609b1ull, 0x77b191618c54e9acull},
  {0xc795830d75038c1dull, 0xd59df5b9ef6a2417ull},
  {0xf97ae3d0d2446f25ull, 0x4b0573286b44ad1dull},
  {0x9becce62836ac577ull, 0x4ee367f9430aec32ull},
  {0xc2e801fb244576d5ull, 0x229c41f793cda73full},
  {0xf3a20279ed56d48aull, 0x6b43527578c1110full},
  {0x9845418c345644d6ull, 0x830a13896b78aaa9ull},
  {0xbe5691ef416bd60cull, 0x23cc986bc656d553ull},
  {0xedec366b11c6cb8full, 0x2cbfbe86b7ec8aa8ull},
  {0x94b3a202eb1c3f39ull, 0x7bf7d71432f3d6a9ull},
  {0xb9e08a83a5e34f07ull, 0xdaf5ccd93fb0cc53ull},
  {0xe858ad248f5c22c9ull, 0xd1b3400f8f9cff68ull},
  {0x91376c36d99995beull, 0x23100809b9c21fa1ull},
  {0xb58547448ffffb2dull, 0xabd40a0c2832a78aull},
  {0xe2e69915b3fff9f9ull, 0x16c90c8f323f516cull},
  {0x8dd01fad907ffc3bull, 0xae3da7d97f6792e3ull},
  {0xb1442798f49ffb4aull, 0x99cd11cfdf41779cull},
  {0xdd95317f31c7fa1dull, 0x40405643d711d583ull},
  {0x8a7d3eef7f1cfc52ull, 0x482835ea666b2572ull},
  {0xad1c8eab5ee43b66ull, 0xda3243650005eecfull},
  {0xd863b256369d4a40ull, 0x90bed43e40076a82ull},
  {0x873e4f75e2224e68ull, 0x5a7744a6e804a291ull},
  {0xa90de3535aaae202ull, 0x711515d0a205cb36ull},
  {0xd3515c2831559a83ull, 0x0d5a5b44ca873e03ull},
  {0x8412d9991ed58091ull, 0xe858790afe9486c2ull},
  {0xa5178fff668ae0b6ull, 0x626e974dbe39a872ull},
  {0xce5d73ff402d98e3ull, 0xfb0a3d212dc8128full},
  {0x80fa687f881c7f8eull, 0x7ce66634bc9d0b99ull},
  {0xa139029f6a239f72ull, 0x1c1fffc1ebc44e80ull},
  {0xc987434744ac874eull, 0xa327ffb266b56220ull},
  {0xfbe9141915d7a922ull, 0x4bf1ff9f0062baa8ull},
  {0x9d71ac8fada6c9b5ull, 0x6f773fc3603db4a9ull},
  {0xc4ce17b399107c22ull, 0xcb550fb4384d21d3ull},
  {0xf6019da07f549b2bull, 0x7e2a53a146606a48ull},
  {0x99c102844f94e0fbull, 0x2eda7444cbfc426dull},
  {0xc0314325637a1939ull, 0xfa911155fefb5308ull},
  {0xf03d93eebc589f88ull, 0x793555ab7eba27caull},
  {0x96267c7535b763b5ull, 0x4bc1558b2f3458deull},
  {0xbbb01b9283253ca2ull, 0x9eb1aaedfb016f16ull},
  {0xea9c227723ee8bcbull, 0x465e15a979c1cadcull},
  {0x92a1958a7675175full, 0x0bfacd89ec191ec9ull},
  {0xb749faed14125d36ull, 0xcef980ec671f667bull},
  {0xe51c79a85916f484ull, 0x82b7e12780e7401aull},
  {0x8f31cc0937ae58d2ull, 0xd1b2ecb8b0908810ull},
  {0xb2fe3f0b8599ef07ull, 0x861fa7e6dcb4aa15ull},
  {0xdfbdcece67006ac9ull, 0x67a791e093e1d49aull},
  {0x8bd6a141006042bdull, 0xe0c8bb2c5c6d24e0ull},
  {0xaecc49914078536dull, 0x58fae9f773886e18ull},
  {0xda7f5bf590966848ull, 0xaf39a475506a899eull},
  {0x888f99797a5e012dull, 0x6d8406c952429603ull},
  {0xaab37fd7d8f58178ull, 0xc8e5087ba6d33b83ull},
  {0xd5605fcdcf32e1d6ull, 0xfb1e4a9a90880a64ull},
  {0x855c3be0a17fcd26ull, 0x5cf2eea09a55067full},
  {0xa6b34ad8c9dfc06full, 0xf42faa48c0ea481eull},
  {0xd0601d8efc57b08bull, 0xf13b94daf124da26ull},
  {0x823c12795db6ce57ull, 0x76c53d08d6b70858ull},
  {0xa2cb1717b52481edull, 0x54768c4b0c64ca6eull},
  {0xcb7ddcdda26da268ull, 0xa9942f5dcf7dfd09ull},
  {0xfe5d54150b090b02ull, 0xd3f93b35435d7c4cull},
  {0x9efa548d26e5a6e1ull, 0xc47bc5014a1a6dafull},
  {0xc6b8e9b0709f109aull, 0x359ab6419ca1091bull},
  {0xf867241c8cc6d4c0ull, 0xc30163d203c94b62ull},
  {0x9b407691d7fc44f8ull, 0x79e0de63425dcf1dull},
  {0xc21094364dfb5636ull, 0x985915fc12f542e4ull},
  {0xf294b943e17a2bc4ull, 0x3e6f5b7b17b2939dull},
  {0x979cf3ca6cec5b5aull, 0xa705992ceecf9c42ull},
  {0xbd8430bd08277231ull, 0x50c6ff782a838353ull},
  {0xece53cec4a314ebdull, 0xa4f8bf5635246428ull},
  {0x940f4613ae5ed136ull, 0x871b7795e136be99ull},
  {0xb913179899f68584ull, 0x28e2557b59846e3full},
  {0xe757dd7ec07426e5ull, 0x331aeada2fe589cfull},
  {0x9096ea6f3848984full, 0x3ff0d2c85def7621ull},
  {0xb4bca50b065abe63ull, 0x0fed077a756b53a9ull},
  {0xe1ebce4dc7f16dfbull, 0xd3e8495912c62894ull},
  {0x8d3360f09cf6e4bdull, 0x64712dd7abbbd95cull},
  {0xb080392cc4349decull, 0xbd8d794d96aacfb3ull},
  {0xdca04777f541c567ull, 0xecf0d7a0fc5583a0ull},
  {0x89e42caaf9491b60ull, 0xf41686c49db57244ull},
  {0xac5d37d5b79b6239ull, 0x311c2875c522ced5ull},
  {0xd77485cb25823ac7ull, 0x7d633293366b828bull},
  {0x86a8d39ef77164bcull, 0xae5dff9c02033197ull},
  {0xa8530886b54dbdebull, 0xd9f57f830283fdfcull},
  {0xd267caa862a12d66ull, 0xd072df63c324fd7bull},
  {0x8380dea93da4bc60ull, 0x4247cb9e59f71e6dull},
  {0xa46116538d0deb78ull, 0x52d9be85f074e608ull},
  {0xcd795be870516656ull, 0x67902e276c921f8bull},
  {0x806bd9714632dff6ull, 0x00ba1cd8a3db53b6ull},
  {0xa086cfcd97bf97f3ull, 0x80e8a40eccd228a4ull},
  {0xc8a883c0fdaf7df0ull, 0x6122cd128006b2cdull},
  {0xfad2a4b13d1b5d6cull, 0x796b805720085f81ull},
  {0x9cc3a6eec6311a63ull, 0xcbe3303674053bb0ull},
  {0xc3f490aa77bd60fcull, 0xbedbfc4411068a9cull},
  {0xf4f1b4d515acb93bull, 0xee92fb5515482d44ull},
  {0x991711052d8bf3c5ull, 0x751bdd152d4d1c4aull},
  {0xbf5cd54678eef0b6ull, 0xd262d45a78a0635dull},
  {0xef340a98172aace4ull, 0x86fb897116c87c34ull},
  {0x9580869f0e7aac0eull, 0xd45d35e6ae3d4da0ull},
  {0xbae0a846d2195712ull, 0x8974836059cca109ull},
  {0xe998d258869facd7ull, 0x2bd1a438703fc94bull},
  {0x91ff83775423cc06ull, 0x7b6306a34627ddcfull},
  {0xb67f6455292cbf08ull, 0x1a3bc84c17b1d542ull},
  {0xe41f3d6a7377eecaull, 0x20caba5f1d9e4a93ull},
  {0x8e938662882af53eull, 0x547eb47b7282ee9cull},
  {0xb23867fb2a35b28dull, 0xe99e619a4f23aa43ull},
  {0xdec681f9f4c31f31ull, 0x6405fa00e2ec94d4ull},
  {0x8b3c113c38f9f37eull, 0xde83bc408dd3dd04ull},
  {0xae0b158b4738705eull, 0x9624ab50b148d445ull},
  {0xd98ddaee19068c76ull, 0x3badd624dd9b0957ull},
  {0x87f8a8d4cfa417c9ull, 0xe54ca5d70a80e5d6ull},
  {0xa9f6d30a038d1dbcull, 0x5e9fcf4ccd211f4cull},
  {0xd47487cc8470652bull, 0x7647c3200069671full},
  {0x84c8d4dfd2c63f3bull, 0x29ecd9f40041e073ull},
  {0xa5fb0a17c777cf09ull, 0xf468107100525890ull},
  {0xcf79cc9db955c2ccull, 0x7182148d4066eeb4ull},
  {0x81ac1fe293d599bfull, 0xc6f14cd848405530ull},
  {0xa21727db38cb002full, 0xb8ada00e5a506a7cull},
  {0xca9cf1d206fdc03bull, 0xa6d90811f0e4851cull},
  {0xfd442e4688bd304aull, 0x908f4a166d1da663ull},
  {0x9e4a9cec15763e2eull, 0x9a598e4e043287feull},
  {0xc5dd44271ad3cdbaull, 0x40eff1e1853f29fdull},
  {0xf7549530e188c128ull, 0xd12bee59e68ef47cull},
  {0x9a94dd3e8cf578b9ull, 0x82bb74f8301958ceull},
  {0xc13a148e3032d6e7ull, 0xe36a52363c1faf01ull},
  {0xf18899b1bc3f8ca1ull, 0xdc44e6c3cb279ac1ull},
  {0x96f5600f15a7b7e5ull, 0x29ab103a5ef8c0b9ull},
  {0xbcb2b812db11a5deull, 0x7415d448f6b6f0e7ull},
  {0xebdf661791d60f56ull, 0x111b495b3464ad21ull},
  {0x936b9fcebb25c995ull, 0xcab10dd900beec34ull},
  {0xb84687c269ef3bfbull, 0x3d5d514f40eea742ull},
  {0xe65829b3046b0afaull, 0x0cb4a5a3112a5112ull},
  {0x8ff71a0fe2c2e6dcull, 0x47f0e785eaba72abull},
  {0xb3f4e093db73a093ull, 0x59ed216765690f56ull},
  {0xe0f218b8d25088b8ull, 0x306869c13ec3532cull},
  {0x8c974f7383725573ull, 0x1e414218c73a13fbull},
  {0xafbd2350644eeacfull, 0xe5d1929ef90898faull},
  {0xdbac6c247d62a583ull, 0xdf45f746b74abf39ull},
  {0x894bc396ce5da772ull, 0x6b8bba8c328eb783ull},
  {0xab9eb47c81f5114full, 0x066ea92f3f326564ull},
  {0xd686619ba27255a2ull, 0xc80a537b0efefebdull},
  {0x8613fd0145877585ull, 0xbd06742ce95f5f36ull},
  {0xa798fc4196e952e7ull, 0x2c48113823b73704ull},
  {0xd17f3b51fca3a7a0ull, 0xf75a15862ca504c5ull},
  {0x82ef85133de648c4ull, 0x9a984d73dbe722fbull},
  {0xa3ab66580d5fdaf5ull, 0xc13e60d0d2e0ebbaull},
  {0xcc963fee10b7d1b3ull, 0x318df905079926a8ull},
  {0xffbbcfe994e5c61full, 0xfdf17746497f7052ull},
  {0x9fd561f1fd0f9bd3ull, 0xfeb6ea8bedefa633ull},
  {0xc7caba6e7c5382c8ull, 0xfe64a52ee96b8fc0ull},
  {0xf9bd690a1b68637bull, 0x3dfdce7aa3c673b0ull},
  {0x9c1661a651213e2dull, 0x06bea10ca65c084eull},
  {0xc31bfa0fe5698db8ull, 0x486e494fcff30a62ull},
  {0xf3e2f893dec3f126ull, 0x5a89dba3c3efccfaull},
  {0x986ddb5c6b3a76b7ull, 0xf89629465a75e01cull},
  {0xbe89523386091465ull, 0xf6bbb397f1135823ull},
  {0xee2ba6c0678b597full, 0x746aa07ded582e2cull},
  {0x94db483840b717efull, 0xa8c2a44eb4571cdcull},
  {0xba121a4650e4ddebull, 0x92f34d62616ce413ull},
  {0xe896a0d7e51e1566ull, 0x77b020baf9c81d17ull},
  {0x915e2486ef32cd60ull, 0x0ace1474dc1d122eull},
  {0xb5b5ada8aaff80b8ull, 0x0d819992132456baull},
  {0xe3231912d5bf60e6ull, 0x10e1fff697ed6c69ull},
  {0x8df5efabc5979c8full, 0xca8d3ffa1ef463c1ull},
  {0xb1736b96b6fd83b3ull, 0xbd308ff8a6b17cb2ull},
  {0xddd0467c64bce4a0ull, 0xac7cb3f6d05ddbdeull},
  {0x8aa22c0dbef60ee4ull, 0x6bcdf07a423aa96bull},
  {0xad4ab7112eb3929dull, 0x86c16c98d2c953c6ull},
  {0xd89d64d57a607744ull, 0xe871c7bf077ba8b7ull},
  {0x87625f056c7c4a8bull, 0x11471cd764ad4972ull},
  {0xa93af6c6c79b5d2dull, 0xd598e40d3dd89bcfull},
  {0xd389b47879823479ull, 0x4aff1d108d4ec2c3ull},
  {0x843610cb4bf160cbull, 0xcedf722a585139baull},
  {0xa54394fe1eedb8feull, 0xc2974eb4ee658828ull},
  {0xce947a3da6a9273eull, 0x733d226229feea32ull},
  {0x811ccc668829b887ull, 0x0806357d5a3f525full},
  {0xa163ff802a3426a8ull, 0xca07c2dcb0cf26f7ull},
  {0xc9bcff6034c13052ull, 0xfc89b393dd02f0b5ull},
  {0xfc2c3f3841f17c67ull, 0xbbac2078d443ace2ull},
  {0x9d9ba7832936edc0ull, 0xd54b944b84aa4c0dull},
  {0xc5029163f384a931ull, 0x0a9e795e65d4df11ull},
  {0xf64335bcf065d37dull, 0x4d4617b5ff4a16d5ull},
  {0x99ea0196163fa42eull, 0x504bced1bf8e4e45ull},
  {0xc06481fb9bcf8d39ull, 0xe45ec2862f71e1d6ull},
  {0xf07da27a82c37088ull, 0x5d767327bb4e5a4cull},
  {0x964e858c91ba2655ull, 0x3a6a07f8d510f86full},
  {0xbbe226efb628afeaull, 0x890489f70a55368bull},
  {0xeadab0aba3b2dbe5ull, 0x2b45ac74ccea842eull},
  {0x92c8ae6b464fc96full, 0x3b0b8bc90012929dull},
  {0xb77ada0617e3bbcbull, 0x09ce6ebb40173744ull},
  {0xe55990879ddcaabdull, 0xcc420a6a101d0515ull},
  {0x8f57fa54c2a9eab6ull, 0x9fa946824a12232dull},
  {0xb32df8e9f3546564ull, 0x47939822dc96abf9ull},
  {0xdff9772470297ebdull, 0x59787e2b93bc56f7ull},
  {0x8bfbea76c619ef36ull, 0x57eb4edb3c55b65aull},
  {0xaefae51477a06b03ull, 0xede622920b6b23f1ull},
  {0xdab99e59958885c4ull, 0xe95fab368e45ecedull},
  {0x88b402f7fd75539bull, 0x11dbcb0218ebb414ull},
  {0xaae103b5fcd2a881ull, 0xd652bdc29f26a119ull},
  {0xd59944a37c0752a2ull, 0x4be76d3346f0495full},
  {0x857fcae62d8493a5ull, 0x6f70a4400c562ddbull},
  {0xa6dfbd9fb8e5b88eull, 0xcb4ccd500f6bb952ull},
  {0xd097ad07a71f26b2ull, 0x7e2000a41346a7a7ull},
  {0x825ecc24c873782full, 0x8ed400668c0c28c8ull},
  {0xa2f67f2dfa90563bull, 0x728900802f0f32faull},
  {0xcbb41ef979346bcaull, 0x4f2b40a03ad2ffb9ull},
  {0xfea126b7d78186bcull, 0xe2f610c84987bfa8ull},
  {0x9f24b832e6b0f436ull, 0x0dd9ca7d2df4d7c9ull},
  {0xc6ede63fa05d3143ull, 0x91503d1c79720dbbull},
  {0xf8a95fcf88747d94ull, 0x75a44c6397ce912aull},
  {0x9b69dbe1b548ce7cull, 0xc986afbe3ee11abaull},
  {0xc24452da229b021bull, 0xfbe85badce996168ull},
  {0xf2d56790ab41c2a2ull, 0xfae27299423fb9c3ull},
  {0x97c560ba6b0919a5ull, 0xdccd879fc967d41aull},
  {0xbdb6b8e905cb600full, 0x5400e987bbc1c920ull},
  {0xed246723473e3813ull, 0x290123e9aab23b68ull},
  {0x9436c0760c86e30bull, 0xf9a0b6720aaf6521ull},
  {0xb94470938fa89bceull, 0xf808e40e8d5b3e69ull},
  {0xe7958cb87392c2c2ull, 0xb60b1d1230b20e04ull},
  {0x90bd77f3483bb9b9ull, 0xb1c6f22b5e6f48c2ull},
  {0xb4ecd5f01a4aa828ull, 0x1e38aeb6360b1af3ull},
  {0xe2280b6c20dd5232ull, 0x25c6da63c38de1b0ull},
  {0x8d590723948a535full, 0x579c487e5a38ad0eull},
  {0xb0af48ec79ace837ull, 0x2d835a9df0c6d851ull},
  {0xdcdb1b2798182244ull, 0xf8e431456cf88e65ull},
  {0x8a08f0f8bf0f156bull, 0x1b8e9ecb641b58ffull},
  {0xac8b2d36eed2dac5ull, 0xe272467e3d222f3full},
  {0xd7adf884aa879177ull, 0x5b0ed81dcc6abb0full},
  {0x86ccbb52ea94baeaull, 0x98e947129fc2b4e9ull},
  {0xa87fea27a539e9a5ull, 0x3f2398d747b36224ull},
  {0xd29fe4b18e88640eull, 0x8eec7f0d19a03aadull},
  {0x83a3eeeef9153e89ull, 0x1953cf68300424acull},
  {0xa48ceaaab75a8e2bull, 0x5fa8c3423c052dd7ull},
  {0xcdb02555653131b6ull, 0x3792f412cb06794dull},
  {0x808e17555f3ebf11ull, 0xe2bbd88bbee40bd0ull},
  {0xa0b19d2ab70e6ed6ull, 0x5b6aceaeae9d0ec4ull},
  {0xc8de047564d20a8bull, 0xf245825a5a445275ull},
  {0xfb158592be068d2eull, 0xeed6e2f0f0d56712ull},
  {0x9ced737bb6c4183dull, 0x55464dd69685606bull},
  {0xc428d05aa4751e4cull, 0xaa97e14c3c26b886ull},
  {0xf53304714d9265dfull, 0xd53dd99f4b3066a8ull},
  {0x993fe2c6d07b7fabull, 0xe546a8038efe4029ull},
  {0xbf8fdb78849a5f96ull, 0xde98520472bdd033ull},
  {0xef73d256a5c0f77cull, 0x963e66858f6d4440ull},
  {0x95a8637627989aadull, 0xdde7001379a44aa8ull},
  {0xbb127c53b17ec159ull, 0x5560c018580d5d52ull},
  {0xe9d71b689dde71afull, 0xaab8f01e6e10b4a6ull},
  {0x9226712162ab070dull, 0xcab3961304ca70e8ull},
  {0xb6b00d69bb55c8d1ull, 0x3d607b97c5fd0d22ull},
  {0xe45c10c42a2b3b05ull, 0x8cb89a7db77c506aull},
  {0x8eb98a7a9a5b04e3ull, 0x77f3608e92adb242ull},
  {0xb267ed1940f1c61cull, 0x55f038b237591ed3ull},
  {0xdf01e85f912e37a3ull, 0x6b6c46dec52f6688ull},
  {0x8b61313bbabce2c6ull, 0x2323ac4b3b3da015ull},
  {0xae397d8aa96c1b77ull, 0xabec975e0a0d081aull},
  {0xd9c7dced53c72255ull, 0x96e7bd358c904a21ull},
  {0x881cea14545c7575ull, 0x7e50d64177da2e54ull},
  {0xaa242499697392d2ull, 0xdde50bd1d5d0b9e9ull},
  {0xd4ad2dbfc3d07787ull, 0x955e4ec64b44e864ull},
  {0x84ec3c97da624ab4ull, 0xbd5af13bef0b113eull},
  {0xa6274bbdd0fadd61ull, 0xecb1ad8aeacdd58eull},
  {0xcfb11ead453994baull, 0x67de18eda5814af2ull},
  {0x81ceb32c4b43fcf4ull, 0x80eacf948770ced7ull},
  {0xa2425ff75e14fc31ull, 0xa1258379a94d028dull},
  {0xcad2f7f5359a3b3eull, 0x096ee45813a04330ull},
  {0xfd87b5f28300ca0dull, 0x8bca9d6e188853fcull},
  {0x9e74d1b791e07e48ull, 0x775ea264cf55347eull},
  {0xc612062576589ddaull, 0x95364afe032a819eull},
  {0xf79687aed3eec551ull, 0x3a83ddbd83f52205ull},
  {0x9abe14cd44753b52ull, 0xc4926a9672793543ull},
  {0xc16d9a0095928a27ull, 0x75b7053c0f178294ull},
  {0xf1c90080baf72cb1ull, 0x5324c68b12dd6339ull},
  {0x971da05074da7beeull, 0xd3f6fc16ebca5e04ull},
  {0xbce5086492111aeaull, 0x88f4bb1ca6bcf585ull},
  {0xec1e4a7db69561a5ull, 0x2b31e9e3d06c32e6ull},
  {0x9392ee8e921d5d07ull, 0x3aff322e62439fd0ull},
  {0xb877aa3236a4b449ull, 0x09befeb9fad487c3ull},
  {0xe69594bec44de15bull, 0x4c2ebe687989a9b4ull},
  {0x901d7cf73ab0acd9ull, 0x0f9d37014bf60a11ull},
  {0xb424dc35095cd80full, 0x538484c19ef38c95ull},
  {0xe12e13424bb40e13ull, 0x2865a5f206b06fbaull},
  {0x8cbccc096f5088cbull, 0xf93f87b7442e45d4ull},
  {0xafebff0bcb24aafeull, 0xf78f69a51539d749ull},
  {0xdbe6fecebdedd5beull, 0xb573440e5a884d1cull},
  {0x89705f4136b4a597ull, 0x31680a88f8953031ull},
  {0xabcc77118461cefcull, 0xfdc20d2b36ba7c3eull},
  {0xd6bf94d5e57a42bcull, 0x3d32907604691b4dull},
  {0x8637bd05af6c69b5ull, 0xa63f9a49c2c1b110ull},
  {0xa7c5ac471b478423ull, 0x0fcf80dc33721d54ull},
  {0xd1b71758e219652bull, 0xd3c36113404ea4a9ull},
  {0x83126e978d4fdf3bull, 0x645a1cac083126eaull},
  {0xa3d70a3d70a3d70aull, 0x3d70a3d70a3d70a4ull},
  {0xccccccccccccccccull, 0xcccccccccccccccdull},
  {0x8000000000000000ull, 0x0000000000000000ull},
  {0xa000000000000000ull, 0x0000000000000000ull},
  {0xc800000000000000ull, 0x0000000000000000ull},
  {0xfa00000000000000ull, 0x0000000000000000ull},
  {0x9c40000000000000ull, 0x0000000000000000ull},
  {0xc350000000000000ull, 0x0000000000000000ull},
  {0xf424000000000000ull, 0x0000000000000000ull},
  {0x9896800000000000ull, 0x0000000000000000ull},
  {0xbebc200000000000ull, 0x0000000000000000ull},
  {0xee6b280000000000ull, 0x0000000000000000ull},
  {0x9502f90000000000ull, 0x0000000000000000ull},
  {0xba43b74000000000ull, 0x0000000000000000ull},
  {0xe8d4a51000000000ull, 0x0000000000000000ull},
  {0x9184e72a00000000ull, 0x0000000000000000ull},
  {0xb5e620f480000000ull, 0x0000000000000000ull},
  {0xe35fa931a0000000ull, 0x0000000000000000ull},
  {0x8e1bc9bf04000000ull, 0x0000000000000000ull},
  {0xb1a2bc2ec5000000ull, 0x0000000000000000ull},
  {0xde0b6b3a76400000ull, 0x0000000000000000ull},
  {0x8ac7230489e80000ull, 0x0000000000000000ull},
  {0xad78ebc5ac620000ull, 0x0000000000000000ull},
  {0xd8d726b7177a8000ull, 0x0000000000000000ull},
  {0x878678326eac9000ull, 0x0000000000000000ull},
  {0xa968163f0a57b400ull, 0x0000000000000000ull},
  {0xd3c21bcecceda100ull, 0x0000000000000000ull},
  {0x84595161401484a0ull, 0x0000000000000000ull},
  {0xa56fa5b99019a5c8ull, 0x0000000000000000ull},
  {0xcecb8f27f4200f3aull, 0x0000000000000000ull},
  {0x813f3978f8940984ull, 0x4000000000000000ull},
  {0xa18f07d736b90be5ull, 0x5000000000000000ull},
  {0xc9f2c9cd04674edeull, 0xa400000000000000ull},
  {0xfc6f7c4045812296ull, 0x4d00000000000000ull},
  {0x9dc5ada82b70b59dull, 0xf020000000000000ull},
  {0xc5371912364ce305ull, 0x6c28000000000000ull},
  {0xf684df56c3e01bc6ull, 0xc732000000000000ull},
  {0x9a130b963a6c115cull, 0x3c7f400000000000ull},
  {0xc097ce7bc90715b3ull, 0x4b9f100000000000ull},
  {0xf0bdc21abb48db20ull, 0x1e86d40000000000ull},
  {0x96769950b50d88f4ull, 0x1314448000000000ull},
  {0xbc143fa4e250eb31ull, 0x17d955a000000000ull},
  {0xeb194f8e1ae525fdull, 0x5dcfab0800000000ull},
  {0x92efd1b8d0cf37beull, 0x5aa1cae500000000ull},
  {0xb7abc627050305adull, 0xf14a3d9e40000000ull},
  {0xe596b7b0c643c719ull, 0x6d9ccd05d0000000ull},
  {0x8f7e32ce7bea5c6full, 0xe4820023a2000000ull},
  {0xb35dbf821ae4f38bull, 0xdda2802c8a800000ull},
  {0xe0352f62a19e306eull, 0xd50b2037ad200000ull},
  {0x8c213d9da502de45ull, 0x4526f422cc340000ull},
  {0xaf298d050e4395d6ull, 0x9670b12b7f410000ull},
  {0xdaf3f04651d47b4cull, 0x3c0cdd765f114000ull},
  {0x88d8762bf324cd0full, 0xa5880a69fb6ac800ull},
  {0xab0e93b6efee0053ull, 0x8eea0d047a457a00ull},
  {0xd5d238a4abe98068ull, 0x72a4904598d6d880ull},
  {0x85a36366eb71f041ull, 0x47a6da2b7f864750ull},
  {0xa70c3c40a64e6c51ull, 0x999090b65f67d924ull},
  {0xd0cf4b50cfe20765ull, 0xfff4b4e3f741cf6dull},
  {0x82818f1281ed449full, 0xbff8f10e7a8921a4ull},
  {0xa321f2d7226895c7ull, 0xaff72d52192b6a0dull},
  {0xcbea6f8ceb02bb39ull, 0x9bf4f8a69f764490ull},
  {0xfee50b7025c36a08ull, 0x02f236d04753d5b4ull},
  {0x9f4f2726179a2245ull, 0x01d762422c946590ull},
  {0xc722f0ef9d80aad6ull, 0x424d3ad2b7b97ef5ull},
  {0xf8ebad2b84e0d58bull, 0xd2e0898765a7deb2ull},
  {0x9b934c3b330c8577ull, 0x63cc55f49f88eb2full},
  {0xc2781f49ffcfa6d5ull, 0x3cbf6b71c76b25fbull},
  {0xf316271c7fc3908aull, 0x8bef464e3945ef7aull},
  {0x97edd871cfda3a56ull, 0x97758bf0e3cbb5acull},
  {0xbde94e8e43d0c8ecull, 0x3d52eeed1cbea317ull},
  {0xed63a231d4c4fb27ull, 0x4ca7aaa863ee4bddull},
  {0x945e455f24fb1cf8ull, 0x8fe8caa93e74ef6aull},
  {0xb975d6b6ee39e436ull, 0xb3e2fd538e122b44ull},
  {0xe7d34c64a9c85d44ull, 0x60dbbca87196b616ull},
  {0x90e40fbeea1d3a4aull, 0xbc8955e946fe31cdull},
  {0xb51d13aea4a488ddull, 0x6babab6398bdbe41ull},
  {0xe264589a4dcdab14ull, 0xc696963c7eed2dd1ull},
  {0x8d7eb76070a08aecull, 0xfc1e1de5cf543ca2ull},
  {0xb0de65388cc8ada8ull, 0x3b25a55f43294bcbull},
  {0xdd15fe86affad912ull, 0x49ef0eb713f39ebeull},
  {0x8a2dbf142dfcc7abull, 0x6e3569326c784337ull},
  {0xacb92ed9397bf996ull, 0x49c2c37f07965404ull},
  {0xd7e77a8f87daf7fbull, 0xdc33745ec97be906ull},
  {0x86f0ac99b4e8dafdull, 0x69a028bb3ded71a3ull},
  {0xa8acd7c0222311bcull, 0xc40832ea0d68ce0cull},
  {0xd2d80db02aabd62bull, 0xf50a3fa490c30190ull},
  {0x83c7088e1aab65dbull, 0x792667c6da79e0faull},
  {0xa4b8cab1a1563f52ull, 0x577001b891185938ull},
  {0xcde6fd5e09abcf26ull, 0xed4c0226b55e6f86ull},
  {0x80b05e5ac60b6178ull, 0x544f8158315b05b4ull},
  {0xa0dc75f1778e39d6ull, 0x696361ae3db1c721ull},
  {0xc913936dd571c84cull, 0x03bc3a19cd1e38e9ull},
  {0xfb5878494ace3a5full, 0x04ab48a04065c723ull},
  {0x9d174b2dcec0e47bull, 0x62eb0d64283f9c76ull},
  {0xc45d1df942711d9aull, 0x3ba5d0bd324f8394ull},
  {0xf5746577930d6500ull, 0xca8f44ec7ee36479ull},
  {0x9968bf6abbe85f20ull, 0x7e998b13cf4e1ecbull},
  {0xbfc2ef456ae276e8ull, 0x9e3fedd8c321a67eull},
  {0xefb3ab16c59b14a2ull, 0xc5cfe94ef3ea101eull},
  {0x95d04aee3b80ece5ull, 0xbba1f1d158724a12ull},
  {0xbb445da9ca61281full, 0x2a8a6e45ae8edc97ull},
  {0xea1575143cf97226ull, 0xf52d09d71a3293bdull},
  {0x924d692ca61be758ull, 0x593c2626705f9c56ull},
  {0xb6e0c377cfa2e12eull, 0x6f8b2fb00c77836cull},
  {0xe498f455c38b997aull, 0x0b6dfb9c0f956447ull},
  {0x8edf98b59a373fecull, 0x4724bd4189bd5eacull},
  {0xb2977ee300c50fe7ull, 0x58edec91ec2cb657ull},
  {0xdf3d5e9bc0f653e1ull, 0x2f2967b66737e3edull},
  {0x8b865b215899f46cull, 0xbd79e0d20082ee74ull},
  {0xae67f1e9aec07187ull, 0xecd8590680a3aa11ull},
  {0xda01ee641a708de9ull, 0xe80e6f4820cc9495ull},
  {0x884134fe908658b2ull, 0x3109058d147fdcddull},
  {0xaa51823e34a7eedeull, 0xbd4b46f0599fd415ull},
  {0xd4e5e2cdc1d1ea96ull, 0x6c9e18ac7007c91aull},
  {0x850fadc09923329eull, 0x03e2cf6bc604ddb0ull},
  {0xa6539930bf6bff45ull, 0x84db8346b786151cull},
  {0xcfe87f7cef46ff16ull, 0xe612641865679a63ull},
  {0x81f14fae158c5f6eull, 0x4fcb7e8f3f60c07eull},
  {0xa26da3999aef7749ull, 0xe3be5e330f38f09dull},
  {0xcb090c8001ab551cull, 0x5cadf5bfd3072cc5ull},
  {0xfdcb4fa002162a63ull, 0x73d9732fc7c8f7f6ull},
  {0x9e9f11c4014dda7eull, 0x2867e7fddcdd9afaull},
  {0xc646d63501a1511dull, 0xb281e1fd541501b8ull},
  {0xf7d88bc24209a565ull, 0x1f225a7ca91a4226ull},
  {0x9ae757596946075full, 0x3375788de9b06958ull},
  {0xc1a12d2fc3978937ull, 0x0052d6b1641c83aeull},
  {0xf209787bb47d6b84ull, 0xc0678c5dbd23a49aull},
  {0x9745eb4d50ce6332ull, 0xf840b7ba963646e0ull},
  {0xbd176620a501fbffull, 0xb650e5a93bc3d898ull},
  {0xec5d3fa8ce427affull, 0xa3e51f138ab4cebeull},
  {0x93ba47c980e98cdfull, 0xc66f336c36b10137ull},
  {0xb8a8d9bbe123f017ull, 0xb80b0047445d4184ull},
  {0xe6d3102ad96cec1dull, 0xa60dc059157491e5ull},
  {0x9043ea1ac7e41392ull, 0x87c89837ad68db2full},
  {0xb454e4a179dd1877ull, 0x29babe4598c311fbull},
  {0xe16a1dc9d8545e94ull, 0xf4296dd6fef3d67aull},
  {0x8ce2529e2734bb1dull, 0x1899e4a65f58660cull},
  {0xb01ae745b101e9e4ull, 0x5ec05dcff72e7f8full},
  {0xdc21a1171d42645dull, 0x76707543f4fa1f73ull},
  {0x899504ae72497ebaull, 0x6a06494a791c53a8ull},
  {0xabfa45da0edbde69ull, 0x0487db9d17636892ull},
  {0xd6f8d7509292d603ull, 0x45a9d2845d3c42b6ull},
  {0x865b86925b9bc5c2ull, 0x0b8a2392ba45a9b2ull},
  {0xa7f26836f282b732ull, 0x8e6cac7768d7141eull},
  {0xd1ef0244af2364ffull, 0x3207d795430cd926ull},
  {0x8335616aed761f1full, 0x7f44e6bd49e807b8ull},
  {0xa402b9c5a8d3a6e7ull, 0x5f16206c9c6209a6ull},
  {0xcd036837130890a1ull, 0x36dba887c37a8c0full},
  {0x802221226be55a64ull, 0xc2494954da2c9789ull},
  {0xa02aa96b06deb0fdull, 0xf2db9baa10b7bd6cull},
  {0xc83553c5c8965d3dull, 0x6f92829494e5acc7ull},
  {0xfa42a8b73abbf48cull, 0xcb772339ba1f17f9ull},
  {0x9c69a97284b578d7ull, 0xff2a760414536efbull},
  {0xc38413cf25e2d70dull, 0xfef5138519684abaull},
  {0xf46518c2ef5b8cd1ull, 0x7eb258665fc25d69ull},
  {0x98bf2f79d5993802ull, 0xef2f773ffbd97a61ull},
  {0xbeeefb584aff8603ull, 0xaafb550ffacfd8faull},
  {0xeeaaba2e5dbf6784ull, 0x95ba2a53f983cf38ull},
  {0x952ab45cfa97a0b2ull, 0xdd945a747bf26183ull},
  {0xba756174393d88dfull, 0x94f971119aeef9e4ull},
  {0xe912b9d1478ceb17ull, 0x7a37cd5601aab85dull},
  {0x91abb422ccb812eeull, 0xac62e055c10ab33aull},
  {0xb616a12b7fe617aaull, 0x577b986b314d6009ull},
  {0xe39c49765fdf9d94ull, 0xed5a7e85fda0b80bull},
  {0x8e41ade9fbebc27dull, 0x14588f13be847307ull},
  {0xb1d219647ae6b31cull, 0x596eb2d8ae258fc8ull},
  {0xde469fbd99a05fe3ull, 0x6fca5f8ed9aef3bbull},
  {0x8aec23d680043beeull, 0x25de7bb9480d5854ull},
  {0xada72ccc20054ae9ull, 0xaf561aa79a10ae6aull},
  {0xd910f7ff28069da4ull, 0x1b2ba1518094da04ull},
  {0x87aa9aff79042286ull, 0x90fb44d2f05d0842ull},
  {0xa99541bf57452b28ull, 0x353a1607ac744a53ull},
  {0xd3fa922f2d1675f2ull, 0x42889b8997915ce8ull},
  {0x847c9b5d7c2e09b7ull, 0x69956135febada11ull},
  {0xa59bc234db398c25ull, 0x43fab9837e699095ull},
  {0xcf02b2c21207ef2eull, 0x94f967e45e03f4bbull},
  {0x8161afb94b44f57dull, 0x1d1be0eebac278f5ull},
  {0xa1ba1ba79e1632dcull, 0x6462d92a69731732ull},
  {0xca28a291859bbf93ull, 0x7d7b8f7503cfdcfeull},
  {0xfcb2cb35e702af78ull, 0x5cda735244c3d43eull},
  {0x9defbf01b061adabull, 0x3a0888136afa64a7ull},
  {0xc56baec21c7a1916ull, 0x088aaa1845b8fdd0ull},
  {0xf6c69a72a3989f5bull, 0x8aad549e57273d45ull},
  {0x9a3c2087a63f6399ull, 0x36ac54e2f678864bull},
  {0xc0cb28a98fcf3c7full, 0x84576a1bb416a7ddull},
  {0xf0fdf2d3f3c30b9full, 0x656d44a2a11c51d5ull},
  {0x969eb7c47859e743ull, 0x9f644ae5a4b1b325ull},
  {0xbc4665b596706114ull, 0x873d5d9f0dde1feeull},
  {0xeb57ff22fc0c7959ull, 0xa90cb506d155a7eaull},
  {0x9316ff75dd87cbd8ull, 0x09a7f12442d588f2ull},
  {0xb7dcbf5354e9beceull, 0x0c11ed6d538aeb2full},
  {0xe5d3ef282a242e81ull, 0x8f1668c8a86da5faull},
  {0x8fa475791a569d10ull, 0xf96e017d694487bcull},
  {0xb38d92d760ec4455ull, 0x37c981dcc395a9acull},
  {0xe070f78d3927556aull, 0x85bbe253f47b1417ull},
  {0x8c469ab843b89562ull, 0x93956d7478ccec8eull},
  {0xaf58416654a6babbull, 0x387ac8d1970027b2ull},
  {0xdb2e51bfe9d0696aull, 0x06997b05fcc0319eull},
  {0x88fcf317f22241e2ull, 0x441fece3bdf81f03ull},
  {0xab3c2fddeeaad25aull, 0xd527e81cad7626c3ull},
  {0xd60b3bd56a5586f1ull, 0x8a71e223d8d3b074ull},
  {0x85c7056562757456ull, 0xf6872d5667844e49ull},
  {0xa738c6bebb12d16cull, 0xb428f8ac016561dbull},
  {0xd106f86e69d785c7ull, 0xe13336d701beba52ull},
  {0x82a45b450226b39cull, 0xecc0024661173473ull},
  {0xa34d721642b06084ull, 0x27f002d7f95d0190ull},
  {0xcc20ce9bd35c78a5ull, 0x31ec038df7b441f4ull},
  {0xff290242c83396ceull, 0x7e67047175a15271ull},
  {0x9f79a169bd203e41ull, 0x0f0062c6e984d386ull},
  {0xc75809c42c684dd1ull, 0x52c07b78a3e60868ull},
  {0xf92e0c3537826145ull, 0xa7709a56ccdf8a82ull},
  {0x9bbcc7a142b17ccbull, 0x88a66076400bb691ull},
  {0xc2abf989935ddbfeull, 0x6acff893d00ea435ull},
  {0xf356f7ebf83552feull, 0x0583f6b8c4124d43ull},
  {0x98165af37b2153deull, 0xc3727a337a8b704aull},
  {0xbe1bf1b059e9a8d6ull, 0x744f18c0592e4c5cull},
  {0xeda2ee1c7064130cull, 0x1162def06f79df73ull},
  {0x9485d4d1c63e8be7ull, 0x8addcb5645ac2ba8ull},
  {0xb9a74a0637ce2ee1ull, 0x6d953e2bd7173692ull},
  {0xe8111c87c5c1ba99ull, 0xc8fa8db6ccdd0437ull},
  {0x910ab1d4db9914a0ull, 0x1d9c9892400a22a2ull},
  {0xb54d5e4a127f59c8ull, 0x2503beb6d00cab4bull},
  {0xe2a0b5dc971f303aull, 0x2e44ae64840fd61dull},
  {0x8da471a9de737e24ull, 0x5ceaecfed289e5d2ull},
  {0xb10d8e1456105dadull, 0x7425a83e872c5f47ull},
  {0xdd50f1996b947518ull, 0xd12f124e28f77719ull},
  {0x8a5296ffe33cc92full, 0x82bd6b70d99aaa6full},
  {0xace73cbfdc0bfb7bull, 0x636cc64d1001550bull},
  {0xd8210befd30efa5aull, 0x3c47f7e05401aa4eull},
  {0x8714a775e3e95c78ull, 0x65acfaec34810a71ull},
  {0xa8d9d1535ce3b396ull, 0x7f1839a741a14d0dull},
  {0xd31045a8341ca07cull, 0x1ede48111209a050ull},
  {0x83ea2b892091e44dull, 0x934aed0aab460432ull},
  {0xa4e4b66b68b65d60ull, 0xf81da84d5617853full},
  {0xce1de40642e3f4b9ull, 0x36251260ab9d668eull},
  {0x80d2ae83e9ce78f3ull, 0xc1d72b7c6b426019ull},
  {0xa1075a24e4421730ull, 0xb24cf65b8612f81full},
  {0xc94930ae1d529cfcull, 0xdee033f26797b627ull},
  {0xfb9b7cd9a4a7443cull, 0x169840ef017da3b1ull},
  {0x9d412e0806e88aa5ull, 0x8e1f289560ee864eull},
  {0xc491798a08a2ad4eull, 0xf1a6f2bab92a27e2ull},
  {0xf5b5d7ec8acb58a2ull, 0xae10af696774b1dbull},
  {0x9991a6f3d6bf1765ull, 0xacca6da1e0a8ef29ull},
  {0xbff610b0cc6edd3full, 0x17fd090a58d32af3ull},
  {0xeff394dcff8a948eull, 0xddfc4b4cef07f5b0ull},
  {0x95f83d0a1fb69cd9ull, 0x4abdaf101564f98eull},
  {0xbb764c4ca7a4440full, 0x9d6d1ad41abe37f1ull},
  {0xea53df5fd18d5513ull, 0x84c86189216dc5edull},
  {0x92746b9be2f8552cull, 0x32fd3cf5b4e49bb4ull},
  {0xb7118682dbb66a77ull, 0x3fbc8c33221dc2a1ull},
  {0xe4d5e82392a40515ull, 0x0fabaf3feaa5334aull},
  {0x8f05b1163ba6832dull, 0x29cb4d87f2a7400eull},
  {0xb2c71d5bca9023f8ull, 0x743e20e9ef511012ull},
  {0xdf78e4b2bd342cf6ull, 0x914da9246b255416ull},
  {0x8bab8eefb6409c1aull, 0x1ad089b6c2f7548eull},
  {0xae9672aba3d0c320ull, 0xa184ac2473b529b1ull},
  {0xda3c0f568cc4f3e8ull, 0xc9e5d72d90a2741eull},
  {0x8865899617fb1871ull, 0x7e2fa67c7a658892ull},
  {0xaa7eebfb9df9de8dull, 0xddbb901b98feeab7ull},
  {0xd51ea6fa85785631ull, 0x552a74227f3ea565ull},
  {0x8533285c936b35deull, 0xd53a88958f87275full},
  {0xa67ff273b8460356ull, 0x8a892abaf368f137ull},
  {0xd01fef10a657842cull, 0x2d2b7569b0432d85ull},
  {0x8213f56a67f6b29bull, 0x9c3b29620e29fc73ull},
  {0xa298f2c501f45f42ull, 0x8349f3ba91b47b8full},
  {0xcb3f2f7642717713ull, 0x241c70a936219a73ull},
  {0xfe0efb53d30dd4d7ull, 0xed238cd383aa0110ull},
  {0x9ec95d1463e8a506ull, 0xf4363804324a40aaull},
  {0xc67bb4597ce2ce48ull, 0xb143c6053edcd0d5ull},
  {0xf81aa16fdc1b81daull, 0xdd94b7868e94050aull},
  {0x9b10a4e5e9913128ull, 0xca7cf2b4191c8326ull},
  {0xc1d4ce1f63f57d72ull, 0xfd1c2f611f63a3f0ull},
  {0xf24a01a73cf2dccfull, 0xbc633b39673c8cecull},
  {0x976e41088617ca01ull, 0xd5be0503e085d813ull},
  {0xbd49d14aa79dbc82ull, 0x4b2d8644d8a74e18ull},
  {0xec9c459d51852ba2ull, 0xddf8e7d60ed1219eull},
  {0x93e1ab8252f33b45ull, 0xcabb90e5c942b503ull},
  {0xb8da1662e7b00a17ull, 0x3d6a751f3b936243ull},
  {0xe7109bfba19c0c9dull, 0x0cc512670a783ad4ull},
  {0x906a617d450187e2ull, 0x27fb2b80668b24c5ull},
  {0xb484f9dc9641e9daull, 0xb1f9f660802dedf6ull},
  {0xe1a63853bbd26451ull, 0x5e7873f8a0396973ull},
  {0x8d07e33455637eb2ull, 0xdb0b487b6423e1e8ull},
  {0xb049dc016abc5e5full, 0x91ce1a9a3d2cda62ull},
  {0xdc5c5301c56b75f7ull, 0x7641a140cc7810fbull},
  {0x89b9b3e11b6329baull, 0xa9e904c87fcb0a9dull},
  {0xac2820d9623bf429ull, 0x546345fa9fbdcd44ull},
  {0xd732290fbacaf133ull, 0xa97c177947ad4095ull},
  {0x867f59a9d4bed6c0ull, 0x49ed8eabcccc485dull},
  {0xa81f301449ee8c70ull, 0x5c68f256bfff5a74ull},
  {0xd226fc195c6a2f8cull, 0x73832eec6fff3111ull},
  {0x83585d8fd9c25db7ull, 0xc831fd53c5ff7eabull},
  {0xa42e74f3d032f525ull, 0xba3e7ca8b77f5e55ull},
  {0xcd3a1230c43fb26full, 0x28ce1bd2e55f35ebull},
  {0x80444b5e7aa7cf85ull, 0x7980d163cf5b81b3ull},
  {0xa0555e361951c366ull, 0xd7e105bcc332621full},
  {0xc86ab5c39fa63440ull, 0x8dd9472bf3fefaa7ull},
  {0xfa856334878fc150ull, 0xb14f98f6f0feb951ull},
  {0x9c935e00d4b9d8d2ull, 0x6ed1bf9a569f33d3ull},
  {0xc3b8358109e84f07ull, 0x0a862f80ec4700c8ull},
  {0xf4a642e14c6262c8ull, 0xcd27bb612758c0faull},
  {0x98e7e9cccfbd7dbdull, 0x8038d51cb897789cull},
  {0xbf21e44003acdd2cull, 0xe0470a63e6bd56c3ull},
  {0xeeea5d5004981478ull, 0x1858ccfce06cac74ull},
  {0x95527a5202df0ccbull, 0x0f37801e0c43ebc8ull},
  {0xbaa718e68396cffdull, 0xd30560258f54e6baull},
  {0xe950df20247c83fdull, 0x47c6b82ef32a2069ull},
  {0x91d28b7416cdd27eull, 0x4cdc331d57fa5441ull},
  {0xb6472e511c81471dull, 0xe0133fe4adf8e952ull},
  {0xe3d8f9e563a198e5ull, 0x58180fddd97723a6ull},
  {0x8e679c2f5e44ff8full, 0x570f09eaa7ea7648ull},
};

// Reinterprets the 64 bits as a double. memcpy is used because reading the integer through a
// double pointer would break the aliasing rules.
static inline double bits2d(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }

// Returns m * 10^q as a double for a nonzero m of up to 64 bits. The power of ten is split into
// 5^q, taken from the table as a 128-bit fraction, and 2^q, which only enters the exponent. The
// top of the product m * 5^q then supplies 53 mantissa bits plus one rounding bit.
double csv_elf(uint64_t m, int64_t q) {
  // Zero must leave here because __builtin_clzll(0) is undefined. Below q = -342 even the largest
  // m, about 1.8e19, gives less than 1.9e-324, which is under half the smallest subnormal and so
  // rounds to zero.
  if (m == 0 || q < -342) return 0.0;
  // With m at least 1, anything from 10^309 up is beyond the largest double, so the result is
  // infinity. These two range tests also keep the table index below within 0..650.
  if (q > 308) return bits2d(0x7ff0000000000000ull);
  int lz = __builtin_clzll(m);
  // Moves the top set bit of m to bit 63. Table entries have bit 63 set as well, so the 128-bit
  // product has its leading one at bit 127 or 126, and one test of the top bit is enough to locate
  // it.
  m <<= lz;
  // The first row belongs to q = -342, hence the offset; q = 0 is row 342, whose high word is
  // 2^63. Word 0 of a row is the high half and word 1 the low half.
  const uint64_t* p = csv_p5[q + 342];
  unsigned __int128 a = (unsigned __int128)m * p[0];
  uint64_t hi = (uint64_t)(a >> 64), lo = (uint64_t)a;
  // At most 10 low bits of hi are discarded later, and at least 9. A carry out of lo can only
  // change what is kept if the lowest 9 bits are all ones, so the second multiplication is skipped
  // for the rest.
  if ((hi & 0x1ff) == 0x1ff) {  // the low word can still carry into the kept bits
    // The low half of the power weighs 2^-64 relative to the high half, so the upper 64 bits of
    // this product line up with lo and are added there.
    unsigned __int128 b = (unsigned __int128)m * p[1];
    uint64_t bh = (uint64_t)(b >> 64);
    lo += bh;
    // Unsigned addition wrapped exactly when the sum is smaller than the addend, and that carry
    // belongs in hi.
    if (bh > lo) hi++;
  }
  // up is 1 when the product's leading one is at bit 127 and 0 when it is at bit 126. The shift
  // follows it, 10 or 9, so that mant has 54 bits either way: 53 for the double and one below them
  // for rounding.
  int up = (int)(hi >> 63), sh = up + 9;
  uint64_t mant = hi >> sh;
  // 217706 / 65536 approximates log2(10), and the right shift rounds down for negative q too,
  // giving floor(q * log2(10)). The 63 undoes the scaling of m to bit 63 and lz the normalising
  // shift. For m = 1, q = 0 this is 0 + 63 + 0 - 63 + 1023 = 1023, the biased exponent of 1.0.
  int64_t e2 = (((217706 * q) >> 16) + 63) + up - lz + 1023;  // biased binary exponent
  // Biased exponents of zero or less have no normal encoding, so the mantissa is shifted down to
  // the fixed scale of the subnormals before it is rounded. Rounding first and shifting afterwards
  // would round twice.
  if (e2 <= 0) {  // subnormal (or rounds up to the smallest normal)
    // A shift count of 64 or more is undefined for a 64-bit value, and all 54 bits of mant would
    // be gone by then anyway.
    if (-e2 + 1 >= 64) return 0.0;
    // Exponent fields 0 and 1 have the same scale, which explains the extra one in the shift. For
    // 5e-324 the values are m = 5, q = -324 and e2 = -51; shifting by 52 leaves binary 10, and
    // dropping the rounding bit gives 1, the smallest subnormal.
    mant >>= -e2 + 1;
    mant += mant & 1;
    mant >>= 1;
    // Rounding can carry the mantissa up to 2^52, which is the smallest normal number; its
    // exponent field must then be 1. Otherwise the field stays 0, meaning no implicit leading one.
    e2 = mant < (1ull << 52) ? 0 : 1;
    return bits2d((mant & ((1ull << 52) - 1)) | ((uint64_t)e2 << 52));
  }
  // an exact tie between two doubles rounds to even (only possible for small |q|)
  if (lo <= 1 && q >= -4 && q <= 23 && (mant & 3) == 1 && (mant << sh) == hi) mant &= ~1ull;
  // Bit 0 is worth half a unit of the result, so adding it rounds up from the half. The tie test
  // has already cleared that bit when the lower neighbour is even. For m = 2^53 + 1, q = 0, mant
  // ends in binary 01 and is cleared, giving 2^53; for m = 2^53 + 3 it ends in 11 and rounds up to
  // 2^53 + 4.
  mant += mant & 1;
  mant >>= 1;
  // Rounding up a mantissa of all ones carries into a 54th bit. For m = 2^54 - 1, q = 0 the
  // shifted value is 2^53, so it becomes 2^52 with the exponent one higher, which is 2^54.
  if (mant >= (2ull << 52)) { mant = 1ull << 52; e2++; }
  // The leading one of a normal double is implied and must be removed, otherwise it would be
  // merged into the lowest exponent bit in the final OR.
  mant &= ~(1ull << 52);
  // q up to 308 passes the early test, but m can still push the value out of range: m = 2, q = 308
  // arrives here and becomes infinity. The test has to follow the rounding carry, which may itself
  // raise e2 to the limit.
  if (e2 >= 0x7ff) return bits2d(0x7ff0000000000000ull);
  return bits2d(mant | ((uint64_t)e2 << 52));
}

// Settles numbers whose later digits were cut off. Their true value lies from m * 10^q up to (m +
// 1) * 10^q, and rounding never reverses order, so if both ends give the same double, that double
// is the answer for everything between. Returns 1 with *out set, or 0 with *out untouched when the
// ends differ.
int csv_span(uint64_t m, int64_t q, double* out) {
  // With no leading digit in m there is nothing to bound the value closely, so zero is reported as
  // undecided rather than as 0.0.
  if (m == 0) return 0;
  double g = csv_elf(m, q);
  // When m is nineteen nines, m + 1 would need a twentieth digit. The same bound, 10^19 * 10^q, is
  // passed as 10^18 with q + 1, which keeps the argument to nineteen digits.
  double h = m == 9999999999999999999ull ? csv_elf(1000000000000000000ull, q + 1) : csv_elf(m + 1, q);
  // Compares bit patterns, so two zeros or two infinities count as agreement as well.
  if (memcmp(&g, &h, 8) != 0) return 0;
  *out = g;
  // Reached only when both bounds gave identical bits, so the digits that were left out cannot
  // alter the result.
  return 1;
}

// eight ASCII digits to their value (SWAR)
static inline uint64_t dig8(const char* s) {
  uint64_t v;
  // memcpy permits an unaligned source. The arithmetic that follows relies on little-endian order,
  // where the first and most significant digit lands in the lowest byte. Eight bytes must be
  // readable at s.
  memcpy(&v, s, 8);
  // Takes '0' from each byte at once. No byte borrows from its neighbour as long as the eight
  // characters are digits, which is not checked here, so the caller has to guarantee it.
  v -= 0x3030303030303030ull;
  // Joins neighbouring digits into two-digit numbers. For "12345678" bytes 0, 2, 4 and 6 become
  // 12, 34, 56 and 78. No byte exceeds 99, so nothing spills over, and the odd bytes hold
  // leftovers that the masks below remove.
  v = (v * 10) + (v >> 8);
  // The masks select 12 and 56, then 34 and 78, and each multiplication forms its weighted sum in
  // the upper 32 bits: 12 * 1000000 + 56 * 100 and 34 * 10000 + 78. Together they make 12345678,
  // which the final shift brings down.
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  return v;
}

// Converts a number already split into n integer digits at id and further digits at fd, using just
// the first 19 digits of the two runs joined. total is the position of the decimal point counted
// from the first of those digits. The result and the meaning of a 0 return are those of csv_span,
// so a 0 calls for another method.
int csv_long(const char* id, size_t n, const char* fd, int64_t total, double* out) {
  uint64_t m = 0;
  // a digits come from id and the other b = 19 - a from fd. With n = 3 that is 3 and 16, so fd
  // must have at least 16 readable digits; with n of 19 or more, fd is not read.
  size_t a = n < 19 ? n : 19, i = 0, b = 19 - a;
  // Takes eight digits per step while eight remain, and the plain loop finishes the rest. Nineteen
  // digits from id alone are two blocks and three single digits. The total stays below 10^19,
  // which fits in 64 unsigned bits.
  for (; i + 8 <= a; i += 8) m = m * 100000000ull + dig8(id + i);
  for (; i < a; i++) m = m * 10 + (uint64_t)(id[i] - '0');
  // Continues in the same m, so the fraction digits are appended directly after the integer ones;
  // the decimal point is accounted for only in the exponent.
  for (i = 0; i + 8 <= b; i += 8) m = m * 100000000ull + dig8(fd + i);
  for (; i < b; i++) m = m * 10 + (uint64_t)(fd[i] - '0');
  // m was read as a 19-digit integer, so the exponent drops by 19 from total. For 123 followed by
  // 16 fraction digits, total = 3 gives q = -16. Anything after the nineteenth digit is covered by
  // the span between m and m + 1.
  return csv_span(m, total - 19, out);
}

// Characters below '0' give a negative difference that turns into a huge unsigned value, so one
// comparison checks both ends. Unlike the library's isdigit it accepts negative char values.
static inline bool isdig(char c) { return (unsigned)(c - '0') < 10; }

// Reads unsigned decimal text and always returns a double; it has no way to report bad input.
// Parsing stops at the first character that does not fit, so "12abc" gives 12, while an empty
// range or a leading sign gives 0.0. A caller that needs validation or signs must deal with them
// first.
double csv_float(const char* s, const char* e) {
  const char* p = s;
  while (p < e && *p == '0') p++;
  uint64_t m = 0;
  // Leading zeros are not counted, so nd measures real precision. Nineteen is the limit because
  // any 19-digit number fits in 64 unsigned bits, whereas some 20-digit numbers do not.
  int nd = 0;          // significant digits held in m
  // Integer digits that do not fit in m raise ex, and fraction digits that are stored lower it.
  int64_t ex = 0;      // decimal exponent of m
  bool trunc = false, sig = false;
  // For a 23-digit integer the first 19 digits go into m and the last four only make ex = 4.
  // Dropped zeros lose nothing, so trunc is set just for a dropped nonzero digit and the exact
  // route stays open for numbers such as 1 followed by thirty zeros.
  for (; p < e && isdig(*p); p++) {
    sig = true;
    if (nd < 19) m = m * 10 + (uint64_t)(*p - '0'), nd++;
    else { ex++; if (*p != '0') trunc = true; }
  }
  if (p < e && *p == '.') {
    p++;
    // With no significant integer digit, zeros after the point only move the exponent and do not
    // use up the 19 places. "0.00123" gets ex = -2 here and -5 after its three digits, with m =
    // 123.
    if (!sig) while (p < e && *p == '0') p++, ex--;
    for (; p < e && isdig(*p); p++) {
      sig = true;
      // A fraction digit beyond the nineteenth leaves ex alone, since it is neither stored in m
      // nor does it move the point.
      if (nd < 19) m = m * 10 + (uint64_t)(*p - '0'), nd++, ex--;
      else if (*p != '0') trunc = true;
    }
  }
  int64_t x = 0;
  if (p < e && (*p == 'e' || *p == 'E')) {
    p++;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    // The loop goes on consuming digits after x has passed 10^17 but stops accumulating. This
    // avoids signed overflow here and in the later sums with ex. An exponent marker without digits
    // leaves x at 0, so "1e" reads as 1.
    for (; p < e && isdig(*p); p++)
      if (x < 100000000000000000ll) x = x * 10 + (*p - '0');
    if (neg) x = -x;
  }
  // Covers text without digits as well as text made of zeros, whatever the exponent says. Beyond
  // this point m is nonzero.
  if (!sig || m == 0) return 0.0;
  // Joins the shift from the position of the point with the written exponent: "1.25e3" has m =
  // 125, ex = -2, x = 3 and therefore q = 1.
  int64_t q = ex + x;
  if (!trunc) {
    // Integers up to 2^53 convert to double without loss. With an exact power of ten as the other
    // operand, a single multiplication or division is the only rounding step, so its result is the
    // nearest double.
    if (m <= (1ull << 53)) {
      if (q == 0) return (double)m;
      // 10^22 is the last power of ten that a double holds exactly, because 5^22 is below 2^53 and
      // 5^23 is not. That sets both the table's size and this limit.
      if (q > 0 && q <= 22) return (double)m * csv_p10[q];
      // Divides by 10^-q instead of multiplying by a negative power, since 0.01 and its like are
      // not exact in binary. "1.25" becomes 125 / 100.
      if (q < 0 && q >= -22) return (double)m / csv_p10[-q];
    }
    // m still holds the complete number here, only too large or too far scaled for the exact
    // route, so one product is enough and no span is needed.
    return csv_elf(m, q);
  }
  double r;
  // A nonzero digit was dropped, so the value is strictly between m and m + 1 at this scale. In
  // most cases both round alike and the text need not be read again.
  if (csv_span(m, q, &r)) return r;
  // undecided: hand the significant digits (at most 780, then a sticky digit) to strtod
  char buf[800];
  // k counts the bytes used in buf. The worst case is 780 digits, one sticky digit, an exponent of
  // 8 characters such as "e-100000" and the terminator, 790 bytes in all, which fits in the 800.
  int k = 0;
  int64_t fdig = 0;  // digits copied from the fraction
  // more records that a nonzero digit did not fit, and seen that the first nonzero digit has been
  // passed.
  bool more = false, seen = false;
  p = s;
  bool infrac = false;
  // Scans the text again from the start, because m kept only 19 digits. The point is left out of
  // buf and expressed through fdig, so the string given to strtod does not depend on the locale's
  // decimal separator.
  for (; p < e; p++) {
    char c = *p;
    if (c == '.') { if (infrac) break; infrac = true; continue; }
    if (!isdig(c)) break;
    // Leading zeros are not copied, but those after the point still push the digits down and must
    // be counted. Two such zeros followed by 30 digits give fdig = 32.
    if (!seen && c == '0') { if (infrac) fdig++; continue; }  // leading zeros
    seen = true;
    // The point midway between two neighbouring doubles has fewer than 780 significant digits, so
    // the copied ones plus the knowledge that something nonzero follows are enough to decide the
    // rounding. Digits that are not copied do not count in fdig.
    if (k < 780) { buf[k++] = c; if (infrac) fdig++; }
    else if (c != '0') more = true;
  }
  // value = digits(buf) * 10^(x - fdig + integer digits left out)
  int64_t idrop = 0;  // integer digits beyond the 780 copied (they scale the value)
  {
    // Counts integer digits from the first nonzero one, matching what the copying loop stored. An
    // integer of 800 such digits leaves 20 uncopied, so idrop = 20 restores their weight.
    int64_t icount = 0;
    bool s2 = false;
    for (p = s; p < e && isdig(*p); p++) { if (*p != '0') s2 = true; if (s2) icount++; }
    if (icount > 780) idrop = icount - 780;
  }
  // The digits in buf are read as one integer, so each fraction digit counted lowers the exponent
  // and each omitted integer digit raises it.
  int64_t q2 = x - fdig + idrop;
  // The extra 1 stands for everything nonzero that was cut off and lifts the text just above a
  // possible midpoint. It makes the digit string one place longer, so the exponent falls by one to
  // keep the scale.
  if (more) { buf[k++] = '1'; q2--; }
  // With at most 781 digits in buf, an exponent beyond 100000 either way already means zero or
  // infinity, so limiting it changes no result. It does bound the length of the exponent text, and
  // so must come after the sticky digit's adjustment.
  if (q2 < -100000) q2 = -100000;
  if (q2 > 100000) q2 = 100000;
  // Appends the exponent directly after the digits and writes the terminator that strtod needs;
  // the digit loop leaves buf unterminated.
  snprintf(buf + k, sizeof buf - k, "e%lld", (long long)q2);
  return strtod(buf, nullptr);
}

// Parses a signed number only if one exact operation can give the result. Returns the position
// after the number, or nullptr with *out untouched. nullptr covers malformed text and valid
// numbers that need a slower method alike, so it is no proof of bad input. Text after the number
// is not examined; a caller wanting the whole range used must compare the returned pointer with e.
const char* fast_float(const char* s, const char* e, double* out) {
  const char* p = s;
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  // An empty range, or a sign with nothing behind it, ends here.
  if (p >= e) return nullptr;
  uint64_t m = 0;
  int nd = 0, nint = 0, nfr = 0;
  int64_t ex = 0;
  for (; p < e && isdig(*p); p++, nint++) {
    // Zeros before the first nonzero digit do not count towards the limit of 19, which keeps m
    // from overflowing. nint still counts them, so "0" is recognised as having a digit.
    if (m || *p != '0') { if (++nd > 19) return nullptr; m = m * 10 + (uint64_t)(*p - '0'); }
  }
  if (p < e && *p == '.') {
    p++;
    for (; p < e && isdig(*p); p++, nfr++) {
      // Each fraction digit lowers the exponent, including zeros that leave m at 0. "0.05" ends
      // with m = 5 and ex = -2, and "1.50" with m = 150 and ex = -2.
      ex--;
      if (m || *p != '0') { if (++nd > 19) return nullptr; m = m * 10 + (uint64_t)(*p - '0'); }
    }
  }
  // Digits on one side of the point are enough, so "5." and ".5" pass, while a lone "." is
  // refused.
  if (nint + nfr == 0) return nullptr;
  if (p < e && (*p == 'e' || *p == 'E')) {
    p++;
    bool en = false;
    if (p < e && (*p == '-' || *p == '+')) en = *p++ == '-';
    int k = 0, x = 0;
    // Four exponent digits at most keep x at 9999 or less, so the int cannot overflow. Leading
    // zeros count too, which means "1e00005" is left to a slower method.
    for (; p < e && isdig(*p); p++) { if (++k > 4) return nullptr; x = x * 10 + (*p - '0'); }
    // An exponent marker must be followed by a digit here, in contrast to csv_float, which reads
    // "1e" as 1.
    if (!k) return nullptr;
    ex += en ? -x : x;
  }
  double v;
  // Zero is taken before the exponent limit is applied, so "0e999" succeeds. The sign is applied
  // afterwards, and "-0" yields negative zero.
  if (m == 0) v = 0.0;
  else {
    // The same bounds as the exact route in csv_float. "123e20" passes as 123 * 1e20, while "1e23"
    // is refused because 10^23 is not exact in a double. The check also keeps the index within
    // csv_p10.
    if (m > (1ull << 53) || ex < -22 || ex > 22) return nullptr;
    v = ex >= 0 ? (double)m * csv_p10[ex] : (double)m / csv_p10[-ex];
  }
  *out = neg ? -v : v;
  // Points at the first character that was not consumed, which equals e when the number filled the
  // range.
  return p;
}

// The largest int64_t as text. Digit strings of equal length sort like the numbers they spell, so
// memcmp against it works as a range check without any arithmetic that could overflow.
static const char JMAX[] = "9223372036854775807";

// Parses an optional sign and digits that must fill the range, covering the full int64_t span.
// Returns 0 without touching *out or *flag if the text does not qualify. On success *flag is only
// ever raised, never cleared, so the caller has to initialise it.
int long19(const char* s, const char* e, int64_t* out, uint8_t* flag) {
  const char* p = s;
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (p >= e) return 0;
  while (p < e && *p == '0') p++;
  // Leading zeros are already gone, so more than 19 characters cannot be an int64_t. "000" leaves
  // an empty rest here and goes on to give 0.
  if (e - p > 19) return 0;
  for (const char* q = p; q < e; q++) if (!isdig(*q)) return 0;
  uint64_t v = 0;
  // Accumulates unsigned, since 19 digits can reach 9999999999999999999, which is above the signed
  // limit but below 2^64. Range is checked on the text afterwards.
  for (const char* q = p; q < e; q++) v = v * 10 + (uint64_t)(*q - '0');
  // Only 19-digit values can exceed the limit. The negative side reaches one further, so
  // "-9223372036854775808" is let through while the same digits without a minus are refused.
  if (e - p == 19 && memcmp(p, JMAX, 19) > 0 && !(neg && memcmp(p, "9223372036854775808", 19) == 0))
    return 0;
  *out = neg ? (int64_t)(0 - v) : (int64_t)v;
  // Marks two results with a special sign: "-0", where the integer loses the minus, and -2^63,
  // whose magnitude has no positive int64_t.
  if (neg && (v == 0 || v == (1ull << 63))) *flag = 1;
  return 1;
}

// Reads a whole cell as an int64_t in three stages: a short digit loop, long19 for longer text,
// and strtoll for what the first two refuse, such as leading white space. Returns 1 on success and
// 0 when the cell is not an in-range integer. *flag is raised for some inputs and never reset, so
// it needs a starting value.
int cell_long(const char* s, const char* e, int64_t* out, uint8_t* flag) {
  const char* p = s;
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  // Eighteen digits are at most 10^18 - 1, so the signed loop needs no overflow test. Leading
  // zeros count towards the 18 here; longer zero-padded text is left to long19.
  if (p < e && e - p <= 18) {
    int64_t v = 0;
    const char* q = p;
    for (; q < e && isdig(*q); q++) v = v * 10 + (*q - '0');
    // Reaching e means that each character was a digit. Otherwise the partial v is discarded and
    // the slower stages start again from s.
    if (q == e) {
      // An integer cannot hold the minus of "-0", so the flag preserves the fact that it was
      // there.
      if (neg && v == 0) *flag = 1;
      *out = neg ? -v : v;
      return 1;
    }
  }
  // Shorter cells that failed the loop above contain something other than digits and long19 would
  // refuse them too. When it returns 0 it has written nothing, so falling through is harmless.
  if (e - s >= 19 && long19(s, e, out, flag)) return 1;
  size_t n = (size_t)(e - s);
  // strtoll needs a terminated string and the cell is only delimited by e, so it is copied. Up to
  // 127 characters fit on the stack with the terminator; from 128 on the heap is used.
  char sb[128];
  char* b = n < sizeof sb ? sb : (char*)malloc(n + 1);
  // A failed allocation gives the same answer as a cell that is not an integer.
  if (!b) return 0;
  memcpy(b, s, n);
  b[n] = 0;
  char* end;
  // strtoll accepts leading white space, which the earlier stages do not. It is skipped for an
  // empty cell, which leaves end unset; the test on n in the next line keeps end from being read
  // then.
  long long v = n ? strtoll(b, &end, 10) : 0;
  // The conversion must use up the whole cell. "12 " stops before the space and fails, as does a
  // cell with a zero byte inside or one with no digits, where end stays at b.
  int ok = n && end == b + n;
  // strtoll clamps values out of range instead of failing, so v alone cannot show an overflow. The
  // digits in the text are measured instead, after stepping over the same white space, sign and
  // leading zeros.
  if (ok) {  // the magnitude must fit: at most 18 digits, or 19 not above the limit
    const char* q = b;
    while (*q == ' ' || (*q >= 9 && *q <= 13)) q++;
    bool ng = false;
    if (*q == '-' || *q == '+') ng = *q++ == '-';
    while (*q == '0') q++;
    size_t d = strlen(q);
    // Nineteen digits are compared with the limit for the given sign, the negative one being
    // larger by one. " 9223372036854775808" is refused, while the same digits after a minus are
    // accepted.
    ok = d <= 18 || (d == 19 && memcmp(q, ng ? "9223372036854775808" : JMAX, 19) <= 0);
  }
  // Only a heap copy is freed. This comes before the failure return so that both outcomes release
  // it, and q and end must not be used afterwards.
  if (b != sb) free(b);
  if (!ok) return 0;
  *out = v;
  *flag = 1;
  // Success by this route always leaves the flag raised: " 42" gives 42 with *flag = 1, while
  // plain "42" returns from the first loop with the flag as it was.
  return 1;
}
