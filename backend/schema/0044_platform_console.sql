-- Platform console: the audit of staff account changes and the procedures behind the
-- `super-admin-management` function. Every change and its audit row (and, for invitations and
-- new set-up links, the mail) commit together; a refusal changes nothing. Refusals carry a
-- SQLSTATE of the P04xx family with a message for the staff member.

create table public.super_admin_platform_actions (
  id uuid primary key default gen_random_uuid(),
  actor_super_admin_id uuid,
  actor_user_id uuid,
  action text not null,
  target_type text not null default 'super_admin',
  target_id uuid,
  previous_state jsonb,
  new_state jsonb,
  reason text,
  created_at timestamptz not null default now(),
  constraint super_admin_platform_actions_actor_super_admin_id_fkey
    foreign key (actor_super_admin_id) references public.super_admins (id) on delete set null
);
create index super_admin_platform_actions_created_at_idx
  on public.super_admin_platform_actions (created_at desc);

alter table public.super_admin_platform_actions enable row level security;
create policy super_admin_platform_actions_select_staff on public.super_admin_platform_actions
  for select to authenticated using ((select kelmar.is_staff()));
revoke all on public.super_admin_platform_actions from anon;
revoke insert, update, delete on public.super_admin_platform_actions from authenticated;

-- The client may clear `must_change_password` on its own row, never set it again; the rest of
-- the own-row rule stays as it was.
create or replace function kelmar.super_admins_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  changed text[];
  allowed text[] := '{}';
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if old.auth_user_id = auth.uid() then
    allowed := array['first_name', 'last_name', 'display_name', 'phone', 'job_title', 'department',
      'avatar_url', 'last_login_at', 'password_changed_at', 'must_change_password'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;
  if new.must_change_password is true and old.must_change_password is not true then
    raise exception 'not allowed to change must_change_password' using errcode = '42501';
  end if;
  return new;
end
$$;

-- The levels a staff account may hold.
create or replace function kelmar.is_staff_level(p_level text) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(p_level in ('owner', 'admin', 'support', 'auditor'), false)
$$;

-- The live staff row of `p_caller`, or a refusal.
create or replace function kelmar.live_staff_row(p_caller uuid) returns public.super_admins
language plpgsql stable security definer set search_path = '' as $$
declare
  v public.super_admins;
begin
  select * into v from public.super_admins s
   where s.auth_user_id = p_caller and s.is_active
     and lower(btrim(coalesce(s.status, 'active'))) = 'active';
  if v.id is null then
    raise exception 'Only an active Super Admin can manage Super Admin accounts.'
      using errcode = 'P0403';
  end if;
  return v;
end
$$;

-- A staff row by id, or a refusal.
create or replace function kelmar.staff_row(p_target uuid) returns public.super_admins
language plpgsql stable security definer set search_path = '' as $$
declare
  v public.super_admins;
begin
  select * into v from public.super_admins s where s.id = p_target;
  if v.id is null then
    raise exception 'This Super Admin account was not found.' using errcode = 'P0404';
  end if;
  return v;
end
$$;

-- The target of a change by an owner: it exists, is no owner and is not the caller.
create or replace function kelmar.managed_staff_row(p_actor public.super_admins, p_target uuid)
returns public.super_admins
language plpgsql security definer set search_path = '' as $$
declare
  v public.super_admins;
begin
  if not p_actor.is_platform_owner then
    raise exception 'Only a Platform Owner can change or remove Super Admin accounts.'
      using errcode = 'P0403';
  end if;
  v := kelmar.staff_row(p_target);
  if v.is_platform_owner then
    raise exception 'Platform Owner accounts cannot be changed or removed here.'
      using errcode = 'P0403';
  end if;
  if v.id = p_actor.id then
    raise exception 'Your own Super Admin account cannot be changed here.'
      using errcode = 'P0403';
  end if;
  return v;
end
$$;

create or replace function kelmar.staff_state(p public.super_admins) returns jsonb
language sql immutable set search_path = '' as $$
  select jsonb_build_object('email', p.email, 'access_level', p.access_level,
                            'is_platform_owner', p.is_platform_owner, 'status', p.status,
                            'is_active', p.is_active)
$$;

-- Before an invitation's login is made: the caller may invite at this level and the address has
-- no login yet.
create or replace function kelmar.super_admin_invite_check(p_caller uuid, p_email text,
                                                           p_level text)
returns void
language plpgsql stable security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
begin
  if not kelmar.is_staff_level(p_level) then
    raise exception 'Choose a valid Super Admin role.' using errcode = 'P0400';
  end if;
  if p_level = 'owner' and not v_actor.is_platform_owner then
    raise exception 'Only a Platform Owner can invite another Platform Owner.'
      using errcode = 'P0403';
  end if;
  if exists (select 1 from auth.users u where lower(u.email) = lower(btrim(p_email))) then
    raise exception 'This email address already has a Kelmar account.' using errcode = 'P0409';
  end if;
end
$$;

-- The invited staff row, its audit row and its mail, for the login just made.
create or replace function kelmar.super_admin_invite(p_caller uuid, p_login uuid, p_profile jsonb,
                                                     p_link text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
  v_level text := p_profile ->> 'accessLevel';
  v_row public.super_admins;
begin
  perform kelmar.super_admin_invite_check(p_caller, '', v_level);
  insert into public.super_admins (auth_user_id, email, first_name, last_name, display_name,
                                   phone, job_title, department, access_level, is_platform_owner,
                                   status, is_active, must_change_password)
  values (p_login, p_profile ->> 'email', p_profile ->> 'firstName', p_profile ->> 'lastName',
          btrim((p_profile ->> 'firstName') || ' ' || (p_profile ->> 'lastName')),
          nullif(p_profile ->> 'phone', ''), nullif(p_profile ->> 'jobTitle', ''),
          nullif(p_profile ->> 'department', ''), v_level, v_level = 'owner', 'active', true, true)
  returning * into v_row;
  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
                                                   target_id, new_state)
  values (v_actor.id, p_caller, 'invite', v_row.id, kelmar.staff_state(v_row));
  perform kelmar.send_logged_mail(
    v_row.email, 'You are invited to the Kelmar platform console',
    'Hello ' || coalesce(v_row.first_name, '') || E',\n\nyou have been invited to the Kelmar '
      || E'platform console. Follow this link to set your password:\n' || p_link
      || E'\n\nThe link expires in 24 hours.',
    p_link, 'invite', jsonb_build_object('type', 'super_admin_invite', 'super_admin_id', v_row.id));
  return jsonb_build_object('ok', true, 'superAdminId', v_row.id);
end
$$;

-- The account a new set-up mail goes to, and whether it still waits for its first password.
create or replace function kelmar.super_admin_setup_target(p_caller uuid, p_target uuid)
returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  v_row public.super_admins;
  v_pending boolean;
begin
  perform kelmar.live_staff_row(p_caller);
  v_row := kelmar.staff_row(p_target);
  select u.encrypted_password is null and u.email_confirmed_at is null into v_pending
    from auth.users u where u.id = v_row.auth_user_id;
  return jsonb_build_object('email', v_row.email, 'pending', coalesce(v_pending, false));
end
$$;

create or replace function kelmar.super_admin_resend(p_caller uuid, p_target uuid, p_kind text,
                                                     p_link text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
  v_row public.super_admins;
begin
  v_row := kelmar.staff_row(p_target);
  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
                                                   target_id, new_state)
  values (v_actor.id, p_caller, 'resend_setup', v_row.id, jsonb_build_object('kind', p_kind));
  perform kelmar.send_logged_mail(
    v_row.email, 'Set your Kelmar platform console password',
    'Hello ' || coalesce(v_row.first_name, '') || E',\n\nfollow this link to set your Kelmar '
      || E'platform console password:\n' || p_link,
    p_link, p_kind, jsonb_build_object('type', 'super_admin_setup', 'super_admin_id', v_row.id));
  return jsonb_build_object('ok', true);
end
$$;

create or replace function kelmar.super_admin_update_role(p_caller uuid, p_target uuid,
                                                          p_level text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
  v_before public.super_admins;
  v_after public.super_admins;
begin
  if not kelmar.is_staff_level(p_level) then
    raise exception 'Choose a valid Super Admin role.' using errcode = 'P0400';
  end if;
  v_before := kelmar.managed_staff_row(v_actor, p_target);
  update public.super_admins s set access_level = p_level, is_platform_owner = p_level = 'owner'
   where s.id = p_target returning * into v_after;
  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
                                                   target_id, previous_state, new_state)
  values (v_actor.id, p_caller, 'update_role', p_target, kelmar.staff_state(v_before),
          kelmar.staff_state(v_after));
  return jsonb_build_object('ok', true);
end
$$;

-- The login goes (its staff row with it); the audit rows stay, their actor set to null.
create or replace function kelmar.super_admin_delete(p_caller uuid, p_target uuid, p_reason text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
  v_before public.super_admins;
begin
  v_before := kelmar.managed_staff_row(v_actor, p_target);
  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
                                                   target_id, previous_state, reason)
  values (v_actor.id, p_caller, 'delete', p_target, kelmar.staff_state(v_before),
          nullif(btrim(coalesce(p_reason, '')), ''));
  delete from auth.users u where u.id = v_before.auth_user_id;
  return jsonb_build_object('ok', true);
end
$$;

revoke execute on function kelmar.is_staff_level(text), kelmar.live_staff_row(uuid),
  kelmar.staff_row(uuid),
  kelmar.managed_staff_row(public.super_admins, uuid), kelmar.staff_state(public.super_admins),
  kelmar.super_admin_invite_check(uuid, text, text),
  kelmar.super_admin_invite(uuid, uuid, jsonb, text),
  kelmar.super_admin_setup_target(uuid, uuid),
  kelmar.super_admin_resend(uuid, uuid, text, text),
  kelmar.super_admin_update_role(uuid, uuid, text), kelmar.super_admin_delete(uuid, uuid, text)
  from public, anon, authenticated;
grant execute on function kelmar.is_staff_level(text), kelmar.live_staff_row(uuid),
  kelmar.staff_row(uuid),
  kelmar.managed_staff_row(public.super_admins, uuid), kelmar.staff_state(public.super_admins),
  kelmar.super_admin_invite_check(uuid, text, text),
  kelmar.super_admin_invite(uuid, uuid, jsonb, text),
  kelmar.super_admin_setup_target(uuid, uuid),
  kelmar.super_admin_resend(uuid, uuid, text, text),
  kelmar.super_admin_update_role(uuid, uuid, text), kelmar.super_admin_delete(uuid, uuid, text)
  to service_role;

-- Staff pictures ---------------------------------------------------------------------------------
-- Bucket `avatars` (public reads): a live staff member adds JPEG pictures under
-- `avatars/super_admin/<own login id>/<name>.jpg`; each replacement is a new object, and none is
-- overwritten or removed.
create policy avatars_insert_staff_own on storage.objects for insert
  to authenticated with check (
    bucket_id = 'avatars'
    and (select kelmar.is_staff())
    and coalesce(array_length(storage.foldername(name), 1), 0) = 3
    and (storage.foldername(name))[1] = 'avatars'
    and (storage.foldername(name))[2] = 'super_admin'
    and (storage.foldername(name))[3] = (select auth.uid())::text
    and coalesce(storage.filename(name), '') ~ '^[0-9A-Za-z_-]+\.jpg$'
    and metadata ->> 'mimetype' = 'image/jpeg');
