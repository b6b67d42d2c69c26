-- Member directory: announcements republished from the activity log, the deletion of a member's
-- account by an administrator, and the bulk status changes of the recovery center.

-- Announcements -----------------------------------------------------------------------------------
-- An entry may be announced more than once (a second press before the page reloads writes a
-- second row), so there is no unique key on the announced entry.

create table public.announcements (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  user_id uuid,
  user_name text,
  user_avatar text,
  action text,
  entity_type text,
  entity_id text,
  entity_name text,
  description text,
  metadata jsonb default '{}',
  icon_type text,
  severity text,
  created_at timestamptz default now(),
  constraint announcements_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint announcements_user_id_fkey foreign key (user_id)
    references public.users (id) on delete set null,
  constraint announcements_sizes check (
    coalesce(length(user_name), 0) <= 300 and coalesce(length(user_avatar), 0) <= 2000
    and coalesce(length(action), 0) <= 100 and coalesce(length(entity_type), 0) <= 100
    and coalesce(length(entity_id), 0) <= 200 and coalesce(length(entity_name), 0) <= 500
    and coalesce(length(description), 0) <= 5000 and coalesce(length(icon_type), 0) <= 100
    and coalesce(length(severity), 0) <= 50)
);
create index announcements_association_created_idx
  on public.announcements (association_id, created_at desc);
create index announcements_association_entity_idx
  on public.announcements (association_id, entity_id);

-- Whether an announcement of association `a` may name `u` as its author: the caller itself, or
-- the actor of the activity-log entry `entity` of the same association that it republishes.
create or replace function kelmar.announcement_author_allowed(a uuid, u uuid, entity text)
returns boolean
language sql stable security definer set search_path = '' as $$
  select u = auth.uid()
         or exists (select 1 from public.activity_logs l
                    where l.id::text = entity and l.association_id = a
                      and l.user_id is not distinct from u)
$$;
revoke execute on function kelmar.announcement_author_allowed(uuid, uuid, text) from public;
grant execute on function kelmar.announcement_author_allowed(uuid, uuid, text)
  to authenticated, service_role;

create policy announcements_select_association on public.announcements for select
  to authenticated using (kelmar.is_member_of(association_id));
create policy announcements_select_staff on public.announcements for select
  to authenticated using ((select kelmar.is_staff()));
create policy announcements_insert_officers on public.announcements for insert
  to authenticated
  with check (kelmar.has_role_in(association_id, array['assoc_admin', 'secretary'])
              and kelmar.announcement_author_allowed(association_id, user_id, entity_id));

revoke all on public.announcements from anon, authenticated;
grant select, insert on public.announcements to authenticated;
grant select, insert, update, delete on public.announcements to service_role;
select kelmar.restrict_writes_to_open_associations('public.announcements');
select kelmar_meta.enable_realtime('public.announcements'::regclass);

-- Bulk status changes in an inactive association ----------------------------------------------
-- The recovery center lets an active administrator of an inactive association bring it under
-- its plan's member limit: of the writes the open-association rule otherwise refuses, only the
-- membership state of the association's users (`is_active`, `status`, `updated_at`).

create or replace function kelmar.inactive_association_admin(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select a is not null and kelmar.association_inactive(a) and not kelmar.association_paused(a)
         and kelmar.is_assoc_admin(a)
$$;
revoke execute on function kelmar.inactive_association_admin(uuid) from public;
grant execute on function kelmar.inactive_association_admin(uuid) to authenticated, service_role;

drop policy users_open_update on public.users;
create policy users_open_update on public.users as restrictive for update
  to anon, authenticated
  using (kelmar.caller_can_write() or kelmar.inactive_association_admin(association_id))
  with check (kelmar.caller_can_write() or kelmar.inactive_association_admin(association_id));

create or replace function kelmar.users_inactive_association_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() and not kelmar.caller_can_write()
     and not kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
             <@ array['is_active', 'status', 'updated_at'] then
    raise exception 'only the membership state may change while the association is inactive'
      using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger users_35_inactive_association_guard before update on public.users
  for each row execute function kelmar.users_inactive_association_guard();

-- Deleting a member's account --------------------------------------------------------------------
-- For an active administrator of the member's association: in one transaction the address's
-- join requests at that association, its mail log rows, then the login (the users row goes with
-- it). Refusals carry a SQLSTATE of the P04xx family with a message for the administrator.

create or replace function kelmar.delete_member_account(p_caller uuid, p_user uuid)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_caller public.users;
  v_target public.users;
begin
  select * into v_caller from public.users where id = p_caller;
  select * into v_target from public.users where id = p_user for update;
  if v_target.id is null or v_caller.id is null or v_target.association_id is null
     or v_caller.association_id is distinct from v_target.association_id
     or v_caller.is_active is false or kelmar.norm_role(v_caller.role_slug) <> 'assoc_admin' then
    raise exception 'Only an active administrator of the member''s association can delete it.'
      using errcode = 'P0403';
  end if;
  if p_caller = p_user then
    raise exception 'Your own account is not deleted here.' using errcode = 'P0403';
  end if;
  if exists (select 1 from public.super_admins s where s.auth_user_id = p_user) then
    raise exception 'This account belongs to platform staff.' using errcode = 'P0403';
  end if;

  delete from public.association_join_requests r
   where r.association_id = v_target.association_id
     and lower(r.email) = lower(btrim(v_target.email));
  delete from public.email_logs e where lower(e.to_email) = lower(btrim(v_target.email));
  delete from auth.users where id = p_user;
  delete from public.users where id = p_user;
  return jsonb_build_object('ok', true);
end
$$;
revoke execute on function kelmar.delete_member_account(uuid, uuid) from public;
grant execute on function kelmar.delete_member_account(uuid, uuid) to service_role;

-- Address checks of a member import -----------------------------------------------------------
-- The import checks every address of a file; one call answers them all, with the same yes or no
-- as the single-address procedures, and only for the association's administrators and
-- secretaries, who may import.

create or replace function public.check_import_emails(p_emails text[], p_association_id uuid)
returns table (email text, registered boolean, pending boolean)
language plpgsql stable security definer set search_path = '' as $$
begin
  if not kelmar.has_role_in(p_association_id, array['assoc_admin', 'secretary']) then
    raise exception 'Only the association''s administrators and secretaries import members.'
      using errcode = '42501';
  end if;
  if coalesce(cardinality(p_emails), 0) > 10000 then
    raise exception 'At most 10000 addresses are checked at once.' using errcode = '54000';
  end if;
  return query
    select e.address,
           exists (select 1 from public.users u
                   where lower(u.email) = e.address and u.association_id is not null)
           or exists (select 1 from public.association_join_requests r
                      where r.status = 'approved' and r.association_id = p_association_id
                        and lower(r.email) = e.address),
           exists (select 1 from public.association_join_requests r
                   where r.status = 'pending' and lower(r.email) = e.address)
      from (select distinct lower(btrim(x)) as address from unnest(p_emails) x
             where x is not null) e;
end
$$;
revoke execute on function public.check_import_emails(text[], uuid) from public;
grant execute on function public.check_import_emails(text[], uuid) to authenticated, service_role;
